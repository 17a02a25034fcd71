// The video BIOS mode set and the wait on the retrace bit of port 3DAh.
#pragma once

#include <cstdint>

#include "advert/advert.h"

void SetVideoMode(Advert& a, uint8_t mode);
// Returns at once while the same retrace lasts.
void WaitRetrace(Advert& a);
