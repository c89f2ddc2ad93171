// The mod state registry: registration rules, the MODS catalogue and its two-phase load.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "debug/savestate/mod_state_registry.h"

namespace {

using kelvarune::debug::ModStateProvider;
using kelvarune::debug::ModStateRegistry;
using kelvarune::debug::SnapshotReader;
using kelvarune::debug::SnapshotWriter;

// A provider whose state is `value`; its payload is `size` bytes of it (validate reads `size`).
struct Counter {
    // Fills each byte of the saved payload, and is set again from the first byte on restore.
    uint8_t value = 0;
    // Bytes that save writes.
    size_t size = 2;
    // Bytes that validate and restore take from the reader. Set below `size`, it leaves part of
    // the payload unread.
    size_t reads = 2;
    // Goes up on restore alone, so a test can tell that preflight did not run it.
    int restores = 0;
};

// The callbacks capture nothing and reach the Counter through `user`, so the Counter must outlive
// every registry call that can run them.
ModStateProvider provider(const char* id, Counter* c, uint32_t schema = 1) {
    ModStateProvider p;
    p.id = id;
    p.schema_version = schema;
    p.user = c;
    p.save = [](void* u, std::vector<uint8_t>* out, std::string*) {
        auto* c = static_cast<Counter*>(u);
        // assign replaces whatever the buffer held: size 2 and value 7 give the bytes 7 7.
        out->assign(c->size, c->value);
        return true;
    };
    p.validate = [](void* u, SnapshotReader& r, std::string*) {
        // Takes bytes without looking at them and accepts, so a refusal over unread bytes has to
        // come from the registry itself.
        for (size_t i = 0; i < static_cast<Counter*>(u)->reads; ++i) r.u8();
        return true;
    };
    p.restore = [](void* u, SnapshotReader& r) {
        auto* c = static_cast<Counter*>(u);
        c->value = r.u8();
        // Starts at 1 because the value took the first byte; restore then moves the reader exactly
        // as far as validate did.
        for (size_t i = 1; i < c->reads; ++i) r.u8();
        ++c->restores;
    };
    return p;
}

TEST(ModStateRegistry, RegistrationTable) {
    Counter c;
    const std::string id64(64, 'a'), id65(65, 'a');
    const struct {
        std::string id;
        bool ok;
    } rows[] = {{id64, true}, {"x", true}, {"9lives", true}, {"a-b.c_d", true}, {id65, false}, {"Upper", false},
                {"-dash", false}, {"a/b", false}, {"", false}};
    for (const auto& r : rows) {
        // A new registry for each row keeps earlier ids from turning a row into a duplicate or
        // filling the limit.
        ModStateRegistry registry;
        std::string error;
        EXPECT_EQ(registry.register_provider(provider(r.id.c_str(), &c), &error), r.ok) << r.id;
        if (!r.ok) {
            EXPECT_EQ(error, "mod state: invalid provider registration") << r.id;
        }
    }
    ModStateRegistry registry;
    std::string error;
    ModStateProvider no_restore = provider("x", &c);
    no_restore.restore = nullptr;
    EXPECT_FALSE(registry.register_provider(no_restore, &error));
    // The same id is accepted here, which shows that the refused registration above did not claim
    // it.
    ASSERT_TRUE(registry.register_provider(provider("x", &c), &error));
    EXPECT_FALSE(registry.register_provider(provider("x", &c), &error));
    EXPECT_EQ(error, "mod state: duplicate provider id");
}

TEST(ModStateRegistry, TheLimitIsTestedFirstAndSavingClosesRegistration) {
    Counter c;
    ModStateRegistry registry;
    // The strings live as long as the test, and the list is complete before the first c_str() is
    // handed out, since growth could move short strings and leave such pointers dangling.
    std::vector<std::string> ids;
    for (int i = 0; i < 32; ++i) ids.push_back("p" + std::to_string(i));
    std::string error;
    for (const std::string& id : ids) ASSERT_TRUE(registry.register_provider(provider(id.c_str(), &c), &error));
    // The id is invalid as well, so the error text shows which of the two checks runs first.
    EXPECT_FALSE(registry.register_provider(provider("BAD", &c), &error));
    EXPECT_EQ(error, "mod state: provider limit reached");
    ModStateRegistry small;
    ASSERT_TRUE(small.register_provider(provider("a", &c), &error));
    SnapshotWriter w;
    ASSERT_TRUE(small.serialize(w, &error));
    // The id is valid and new, and the registry holds one provider, so only the earlier serialize
    // can cause the refusal.
    EXPECT_FALSE(small.register_provider(provider("b", &c), &error));
    EXPECT_EQ(error, "mod state: registration is closed after first snapshot");
}

// A catalogue from providers `a` and `b`, and the registry that loads it.
struct Pair {
    // The saved registry's provider points at these two members, so a Pair must stay where it was
    // built and not be copied or moved.
    Counter a, b;
    // `loaded` starts empty; each test registers the providers it wants to compare with the
    // catalogue.
    ModStateRegistry saved, loaded;
    std::vector<uint8_t> catalogue;

    Pair() {
        a.value = 7;
        b.value = 9;
        std::string error;
        saved.register_provider(provider("a", &a), &error);
        saved.register_provider(provider("b", &b), &error);
        SnapshotWriter w;
        EXPECT_TRUE(saved.serialize(w, &error)) << error;
        catalogue = w.data;
    }
    bool preflight(const std::vector<uint8_t>& bytes, std::string* error) {
        // A new reader starts at the first byte on each call.
        SnapshotReader r(bytes.data(), bytes.size());
        return loaded.preflight(r, error);
    }
};

TEST(ModStateRegistry, ACatalogueRoundTripsIntoTheSameProviders) {
    Pair p;
    Counter a2, b2;
    std::string error;
    p.loaded.register_provider(provider("a", &a2), &error);
    p.loaded.register_provider(provider("b", &b2), &error);
    ASSERT_TRUE(p.preflight(p.catalogue, &error)) << error;
    EXPECT_EQ(a2.restores, 0) << "preflight changes nothing";
    // The preflight reader has already moved through the bytes, so restore gets one of its own.
    SnapshotReader r(p.catalogue.data(), p.catalogue.size());
    ASSERT_TRUE(p.loaded.restore(r, &error)) << error;
    EXPECT_EQ(a2.value, 7);
    EXPECT_EQ(b2.value, 9);
}

TEST(ModStateRegistry, PreflightRefusals) {
    const struct {
        const char* name;
        const char* first;
        const char* second;
        uint32_t schema;
        size_t reads;
        int trailing;
        std::string error;
    } rows[] = {
        {"swapped_order", "b", "a", 1, 2, 0, "mod state: provider catalog/schema mismatch"},
        {"other_schema", "a", "b", 2, 2, 0, "mod state: provider catalog/schema mismatch"},
        {"payload_not_consumed", "a", "b", 1, 1, 0, "mod state: provider payload rejected"},
        {"trailing_byte", "a", "b", 1, 2, 1, "mod state: trailing data in MODS section"},
    };
    for (const auto& r : rows) {
        Pair p;
        Counter a2, b2;
        // With 1, each provider leaves the second of its two saved bytes unread.
        a2.reads = b2.reads = r.reads;
        std::string error;
        p.loaded.register_provider(provider(r.first, &a2, r.schema), &error);
        // The catalogue was saved as a then b with schema 1; the first two rows change just the
        // order or just the schema, and both get the same error.
        p.loaded.register_provider(provider(r.second, &b2, r.schema), &error);
        std::vector<uint8_t> bytes = p.catalogue;
        if (r.trailing) bytes.push_back(0);
        EXPECT_FALSE(p.preflight(bytes, &error)) << r.name;
        EXPECT_EQ(error, r.error) << r.name;
    }
    ModStateRegistry empty;
    std::string error;
    // The two inputs differ only in their fifth byte, and a registry without providers accepts the
    // one where it is 0.
    const std::vector<uint8_t> zero = {1, 0, 0, 0, 0, 0, 0, 0}, one = {1, 0, 0, 0, 1, 0, 0, 0};
    SnapshotReader ok(zero.data(), zero.size()), bad(one.data(), one.size());
    EXPECT_TRUE(empty.preflight(ok, &error));
    EXPECT_FALSE(empty.preflight(bad, &error));
    EXPECT_EQ(error, "mod state: catalog format or provider count mismatch");
}

TEST(ModStateRegistry, PayloadsUpTo4MiB) {
    // 0x400000 is 4 * 1024 * 1024 = 4194304 bytes, the largest payload accepted; the second size
    // is one byte more.
    for (const size_t size : {size_t{0x400000}, size_t{0x400001}}) {
        Counter c;
        c.size = size;
        ModStateRegistry registry;
        std::string error;
        registry.register_provider(provider("big", &c), &error);
        SnapshotWriter w;
        EXPECT_EQ(registry.serialize(w, &error), size == 0x400000) << size;
        if (size > 0x400000) {
            EXPECT_EQ(error, "mod state: provider payload too large");
        }
    }
}

}  // namespace
