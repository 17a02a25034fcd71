#pragma once

#include <cstdint>
#include <vector>

#include "advert/advert.h"

inline constexpr int kSnapshotSize = 64000;
inline constexpr int kZoomSteps = 101;
inline constexpr uint16_t kTransitionEndFrame = 920;
// Snapshot indices 64000..65535 name no pixel; they read as black, the
// colour of the cleared screen, so the slivers they leave look like gaps.
inline constexpr uint8_t kSnapshotOutside = 0;

void ZoomTransition(Advert& a);

// The screen copied column-major: pixel (x, y) at x * 200 + y.
std::vector<uint8_t> TakeSnapshot(Advert& a);
// Zoom step r (1..101) written from the snapshot into the screen.
void ZoomStep(Advert& a, const std::vector<uint8_t>& snapshot, int r);
