/*
 * Writes the answers of a finished interview to a text file, section by section, with two empty
 * lines between sections. The file's name starts with two characters made from the acronym, so the
 * prefix is set before the file is created. The flags ForBoard, ForGroup and WillPay choose
 * between the typed answers and a fixed sentence. All output goes through the one RequestFile in
 * VornAsk, which is open from FileCreate to FileClose.
 */
#include "request/request_file.h"

#include <string>
#include <string_view>

#include "platform/cp437.h"
#include "platform/files.h"

namespace {

struct KindText {
  std::string_view name;
  std::string_view label1;
  std::string_view label2;
};

// Entry RequestKind - 1 is used, and the two labels belong to KindItems[0] and [1]; keep the order
// of the interview's prompts.
constexpr KindText kKinds[3] = {
    {"ANSi", "Logo or Long ANSi: ", "Length: "},
    {"Loader", "Music <Y/N>:", "If I want music, person to compose it: "},
    {"VGA Screen", "Logo or Picture: ", "Style of Picture: "},
};

// Where a range check of the request's kind reports from.
constexpr FarPtr kKindCheckPlace{0x0000, 0x0E12};

// A character that cannot stand in a file name: blanks and controls, and
// the separators of a path or a drive.
bool UnfitForName(uint8_t ch) { return ch <= 32 || ch == '\\' || ch == '/' || ch == ':'; }

// Makes exactly two characters whatever was typed: "XYZ" gives "XY", "A/" gives "A!", "Q" gives
// "Q!" and an empty answer gives "!!".
void SetFilePrefix(VornAsk& s) {
  const std::string& acronym = s.AcronymItem.Second;
  // The string needs its two characters before the loop assigns to them by index.
  s.FilePrefix = "  ";
  for (size_t i = 0; i < 2; ++i) {
    uint8_t ch = i < acronym.size() ? static_cast<uint8_t>(acronym[i]) : ' ';
    s.FilePrefix[i] = UnfitForName(ch) ? '!' : static_cast<char>(ch);
  }
}

void Line(VornAsk& s, std::string_view text) {
  FileWrite(s.machine, s.RequestFile, text);
  FileWriteLineEnd(s.machine, s.RequestFile);
}

void Line(VornAsk& s, std::string_view label, std::string_view answer) {
  Line(s, std::string(label) + std::string(answer));
}

void EmptyLines(VornAsk& s, int count) {
  for (int i = 0; i < count; ++i) FileWriteLineEnd(s.machine, s.RequestFile);
}

void BoardSection(VornAsk& s) {
  if (!s.ForBoard) {
    Line(s, "This is not for a board...");
    return;
  }
  static constexpr std::string_view kLabels[5] = {
      "Name    : ", "Number  : ", "Affils  : ", "Sysop   : ", "Co-Op(s): "};
  Line(s, "·─ Board Info ─·"_cp437);
  EmptyLines(s, 1);
  // The labels pair with BoardItems by index, so both must change together.
  for (int i = 0; i < 5; ++i) Line(s, kLabels[i], s.BoardItems[i].Second);
}

void GroupSection(VornAsk& s) {
  if (!s.ForGroup) {
    Line(s, "Sorry, isn't for a group...");
    return;
  }
  Line(s, "·─ Group Info ─·"_cp437);
  EmptyLines(s, 1);
  Line(s, "Name: ", s.GroupItems[0].Second);
  Line(s, "Type: ", s.GroupItems[1].Second);
}

void PaymentLine(VornAsk& s) {
  if (s.WillPay)
    Line(s, "I will pay the amount of ", s.PaymentItem.Second);
  else
    Line(s, "Sorry Pal, I won't pay for this...");
}

void ArtistLine(VornAsk& s) {
  // An empty answer counts as no preference.
  if (s.ArtistItem.Second.empty())
    Line(s, "I don't care who does it...");
  else
    Line(s, " I would like " + s.ArtistItem.Second + " to do the Art...");
}

}  // namespace

std::string RequestFileName(const VornAsk& s) { return s.FilePrefix + "-Vorn.req"; }

void WriteRequestFile(VornAsk& s) {
  SetFilePrefix(s);
  // Quit, item 4, has no entry here. The check comes before FileCreate, so the kind is tested
  // before a file is made.
  const KindText& kind = kKinds[RangeChecked(s.machine, s.RequestKind, 1, 3, kKindCheckPlace) - 1];
  FileCreate(s.machine, s.RequestFile, RequestFileName(s));
  Line(s, "I " + s.AliasItem.Second + ", would like to request a " + std::string(kind.name));
  EmptyLines(s, 2);
  BoardSection(s);
  EmptyLines(s, 2);
  GroupSection(s);
  EmptyLines(s, 2);
  PaymentLine(s);
  EmptyLines(s, 2);
  ArtistLine(s);
  EmptyLines(s, 2);
  Line(s, kind.label1, s.KindItems[0].Second);
  Line(s, kind.label2, s.KindItems[1].Second);
  EmptyLines(s, 2);
  Line(s, "Get ahold of me at: ", s.ContactItem.Second);
  FileClose(s.machine, s.RequestFile);
}
