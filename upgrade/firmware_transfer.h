// One firmware transfer over TCP port 900: answer the box's challenge,
// stream the body in scrambled 16-byte blocks, wait for the box to signal.
#pragma once

#include <cstdint>

#include "upgrade/upgrade_api.h"

// Sends length bytes of plain body to the box at ipText, scrambling them in
// place as it goes. BlockCounter must hold 0 on entry (UpgradeFirmware sets
// it); it ends at the number of blocks sent, modulo 256. Returns 1 once the
// box signalled or 20 s passed after the body went out, -4 when the address
// does not parse or no connection came about, -5 when the challenge did not
// arrive or the response or the body could not go out. progress may be
// null; password may be null, meaning none.
int SendFirmware(const char* ipText, uint8_t* body, int32_t length, const char* password,
                 ProgressProc progress);
