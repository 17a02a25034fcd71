/*
 * StarfieldInit places the stars once; StarfieldMove then advances them every frame.
 */
#pragma once

#include "advert/advert.h"

void StarfieldInit(Advert& a);
void StarfieldMove(Advert& a);
