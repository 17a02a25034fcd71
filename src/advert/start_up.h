// advert's opening scene, as the frame loop first shows it.
#pragma once

#include "advert/advert.h"

// Needs a machine in the state the host leaves it; sets mode 13h itself.
void StartUp(Advert& a);
