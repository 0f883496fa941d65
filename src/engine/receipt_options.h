// The receipt options' codes, as the filter's printer descriptions and the
// printer application's job options give them, turned into what a job
// sends. Pure functions of their argument; any thread.
#pragma once

#include <cstdint>

#include "printer/commands.h"

// PaperCutMode: 1 partial and 2 full cut after the job, 3 partial and 4 full
// cut after each colour copy and each 1-bit page, 0 (or any other) none.
PaperCut cutAfterJob(int32_t paperCutMode);
PaperCut cutAfterEachPage(int32_t paperCutMode);

// CashDrawer: drawer 1 (code 1) or 2 (code 3) pulsed at the job's start,
// drawer 1 (code 2) or 2 (code 4) at its end; 0 when none is pulsed there.
// The drawer goes to drawerPulseCommand.
int drawerAtJobStart(int32_t cashDrawer);
int drawerAtJobEnd(int32_t cashDrawer);
