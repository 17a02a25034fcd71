/*
 * Sets modes through interrupt 10h and polls port 3DAh until bit 3 is set.
 */
#include "advert/vga_calls.h"

#include "platform/machine.h"

void SetVideoMode(Advert& a, uint8_t mode) {
  Registers r;
  r.set_ah(0x00);
  r.set_al(mode);
  Intr(a.machine, 0x10, r);
}

void WaitRetrace(Advert& a) {
  while (!(PortIn(a.machine, 0x3DA) & 0x08)) {
  }
}
