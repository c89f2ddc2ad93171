/* The hand-written translations of the dispatch fixtures: the guest program dispatch_fixtures
   (tests/guest/dispatch_fixtures) and the routines of the replacement BIOS that it reaches. */
#ifndef KVTEST_FIXTURES_H
#define KVTEST_FIXTURES_H

#include <stdint.h>

#include "fixture_form.h"

#ifdef __cplusplus
extern "C" {
#endif

extern const FixtureFunction kFixtureGameFunctions[];
extern const uint32_t kFixtureGameFunctionCount;
extern const FixtureFunction kFixtureBiosFunctions[];
extern const uint32_t kFixtureBiosFunctionCount;

/* The routine that the guest copies to IWRAM, and its one template. */
extern const RuntimeNativeRamTemplate kFixtureTemplates[];
extern const uint32_t kFixtureTemplateCount;
extern const RuntimeNativeRamEntry kFixtureTemplateEntries[];
extern const uint32_t kFixtureTemplateEntryCount;

#ifdef __cplusplus
}
#endif

#endif
