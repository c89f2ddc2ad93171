#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "launcher/launcher_netplay.h"
#include "fake_netplay.h"

namespace {

// The table is read as the host lays it out: one pointer per slot, the reserved ones empty.
TEST(NetplayServiceTable, TheFakeFillsEverySlotButTheReservedOnes) {
    netplay_test::FakeNetplay fake;
    const RecompLauncherCNetplayCallbacks table = fake.table();
    void* slots[125];
    static_assert(sizeof(slots) == sizeof(table));
    std::memcpy(slots, &table, sizeof(slots));
    const std::set<int> reserved = {21, 22, 34, 35, 37, 38, 46, 47, 48, 49, 74, 75, 118, 119};
    EXPECT_EQ(slots[0], &fake);
    for (int i = 1; i < 125; ++i) EXPECT_EQ(slots[i] == nullptr, reserved.count(i) == 1) << "slot " << i;
}

// The fake's endpoint rewrite and swap request are what the screens' tests lean on.
TEST(NetplayServiceTable, TheFakeAnswersFromItsStateAndLogsWhatChanges) {
    netplay_test::FakeNetplay fake;
    fake.create_rewrites_port = "7790";
    fake.swap_from = "Bo";
    fake.swap_slot = 2;
    const RecompLauncherCNetplayCallbacks t = fake.table();
    char endpoint[96] = "10.0.0.2:7777";
    EXPECT_EQ(t.create_lobby(t.user, "Room", endpoint, sizeof endpoint, "", nullptr, 1, 2), 0);
    EXPECT_STREQ(endpoint, "10.0.0.2:7790");
    char name[64] = {};
    int slot = -1;
    EXPECT_EQ(t.incoming_swap(t.user, name, sizeof name, &slot), 1);
    EXPECT_STREQ(name, "Bo");
    EXPECT_EQ(slot, 2);
    t.answer_swap(t.user, 0);
    EXPECT_EQ(t.incoming_swap(t.user, name, sizeof name, &slot), 0);
    EXPECT_EQ(fake.calls, (std::vector<std::string>{"create_lobby Room 10.0.0.2:7777  1 2", "answer_swap 0"}));
}

}  // namespace
