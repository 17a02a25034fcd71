/*
 * Separates telnet commands from data and keeps track of the options both sides have agreed.
 * TelnetRead is a state machine fed byte by byte, with its state in TelnetReader, so a command may
 * be split across calls; it yields plain data and a list of events. TelnetAnswer turns an event
 * into the reply it needs, judged by the flags in TelnetOptions, which TelnetOpen sets when it
 * sends the first offers. TelnetEscape prepares outgoing data.
 */
#include "host/telnet.h"

namespace {

void DataByte(TelnetReader& r, uint8_t b, std::string& data) {
  bool after_cr = r.after_cr;
  // The flag follows every data byte, including a dropped one: 13 10 10 gives 13 10, since only
  // the first 10 belongs to the Enter.
  r.after_cr = b == 13;
  if (after_cr && (b == 0 || b == 10)) return;  // the second half of an Enter
  data.push_back(static_cast<char>(b));
}

// A finished subnegotiation; only the window size means anything to us.
void SbDone(const TelnetReader& r, std::vector<TelnetEvent>& events) {
  // A size block is exactly four bytes, and one of another length is ignored.
  if (r.sb_option != kTelnetNaws || r.sb_length != 4) return;
  TelnetEvent e;
  e.kind = TelnetEvent::Kind::WindowSize;
  e.option = kTelnetNaws;
  // High byte first: 0 80 gives 80 columns, 1 4 gives 260.
  e.columns = static_cast<uint16_t>(r.sb[0] << 8 | r.sb[1]);
  e.rows = static_cast<uint16_t>(r.sb[2] << 8 | r.sb[3]);
  events.push_back(e);
}

// Called in the Sb state; past the limit the block is given up and the
// next byte is data.
void SbByte(TelnetReader& r, uint8_t b) {
  if (r.sb_length < r.sb.size()) r.sb[r.sb_length] = b;
  ++r.sb_length;  // past the buffer it only counts, so SbDone sees the length
  if (r.sb_length >= kTelnetSbLimit) r.state = TelnetReader::State::Data;
}

TelnetEvent::Kind VerbKind(uint8_t verb) {
  switch (verb) {
    case kTelnetWill: return TelnetEvent::Kind::Will;
    case kTelnetWont: return TelnetEvent::Kind::Wont;
    case kTelnetDo: return TelnetEvent::Kind::Do;
    // Only verbs let through by Command arrive here, so what is left is DONT.
    default: return TelnetEvent::Kind::Dont;
  }
}

// The byte after an IAC outside a subnegotiation.
void Command(TelnetReader& r, uint8_t b, std::string& data, std::vector<TelnetEvent>& events) {
  if (b == kTelnetIac) {
    r.state = TelnetReader::State::Data;
    DataByte(r, b, data);
  } else if (b >= kTelnetWill) {
    // IAC, the one value above the four verbs, is handled before this, so b is WILL, WONT, DO or
    // DONT; the option byte comes next.
    r.verb = b;
    r.state = TelnetReader::State::Option;
  } else if (b == kTelnetSb) {
    r.state = TelnetReader::State::SbOption;
  } else {
    r.state = TelnetReader::State::Data;  // NOP, AYT, GA ...: dropped
    // Interrupt Process and Break both end up as the same event.
    if (b == kTelnetIp || b == kTelnetBrk) events.push_back({TelnetEvent::Kind::Break, 0, 0, 0});
  }
}

void Send3(std::string& out, uint8_t verb, uint8_t option) {
  out.push_back(static_cast<char>(kTelnetIac));
  out.push_back(static_cast<char>(verb));
  out.push_back(static_cast<char>(option));
}

bool WeOffer(uint8_t option) { return option == kTelnetEcho || option == kTelnetSuppressGoAhead; }

}  // namespace

void TelnetRead(TelnetReader& r, std::string_view bytes, std::string& data,
                std::vector<TelnetEvent>& events) {
  using State = TelnetReader::State;
  for (char c : bytes) {
    uint8_t b = static_cast<uint8_t>(c);
    switch (r.state) {
      case State::Data:
        if (b == kTelnetIac)
          r.state = State::Iac;
        else
          DataByte(r, b, data);
        break;
      case State::Iac: Command(r, b, data, events); break;
      case State::Option:
        events.push_back({VerbKind(r.verb), b, 0, 0});
        r.state = State::Data;
        break;
      case State::SbOption:
        r.sb_option = b;
        r.sb_length = 0;
        r.state = State::Sb;
        break;
      case State::Sb:
        // An IAC in a block may be half of a doubled 255, the start of the block's end, or a new
        // command; the next byte decides.
        if (b == kTelnetIac)
          r.state = State::SbIac;
        else
          SbByte(r, b);
        break;
      case State::SbIac:
        if (b == kTelnetIac) {
          // Set before SbByte, which goes to Data at the limit; the other order would undo that
          // and keep the block open.
          r.state = State::Sb;
          SbByte(r, b);
        } else if (b == kTelnetSe) {
          SbDone(r, events);
          r.state = State::Data;
        } else {
          // An unterminated block: it is dropped and the command read.
          Command(r, b, data, events);
        }
        break;
    }
  }
}

void TelnetEscape(std::string_view bytes, std::string& out) {
  for (char c : bytes) {
    out.push_back(c);
    // A data byte of 255 would be read as the start of a command, so it is sent twice; Command
    // turns the pair back into one.
    if (static_cast<uint8_t>(c) == kTelnetIac) out.push_back(c);
  }
}

void TelnetOpen(TelnetOptions& o, std::string& out) {
  // Marked as on before the other side replies, so its DO or WILL is taken as agreement and gets
  // no answer.
  o.ours[kTelnetEcho] = o.ours[kTelnetSuppressGoAhead] = true;
  o.theirs[kTelnetNaws] = true;
  Send3(out, kTelnetWill, kTelnetEcho);
  Send3(out, kTelnetWill, kTelnetSuppressGoAhead);
  Send3(out, kTelnetDo, kTelnetNaws);
}

void TelnetAnswer(TelnetOptions& o, const TelnetEvent& e, std::string& out) {
  uint8_t opt = e.option;
  switch (e.kind) {
    case TelnetEvent::Kind::Do:
      // An option we do not offer is refused each time; for the others a reply goes out only when
      // the flag changes, which keeps two sides from answering each other forever.
      if (!WeOffer(opt)) {
        Send3(out, kTelnetWont, opt);
      } else if (!o.ours[opt]) {
        o.ours[opt] = true;
        Send3(out, kTelnetWill, opt);
      }
      break;
    case TelnetEvent::Kind::Dont:
      if (o.ours[opt]) {
        o.ours[opt] = false;
        Send3(out, kTelnetWont, opt);
      }
      break;
    case TelnetEvent::Kind::Will:
      // The window size is the only option accepted from the other side.
      if (opt != kTelnetNaws) {
        Send3(out, kTelnetDont, opt);
      } else if (!o.theirs[opt]) {
        o.theirs[opt] = true;
        Send3(out, kTelnetDo, opt);
      }
      break;
    case TelnetEvent::Kind::Wont:
      // A refusal settles the question of the size just as a reported size does, so both set the
      // flag.
      if (opt == kTelnetNaws) o.size_answered = true;
      if (o.theirs[opt]) {
        o.theirs[opt] = false;
        Send3(out, kTelnetDont, opt);
      }
      break;
    case TelnetEvent::Kind::WindowSize: o.size_answered = true; break;
    case TelnetEvent::Kind::Break: break;
  }
}
