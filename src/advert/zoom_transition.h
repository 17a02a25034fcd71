#pragma once

#include "advert/advert.h"

void ZoomTransition(Advert& a);
