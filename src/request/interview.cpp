/*
 * Puts the questions of a request on one screen row, one after another, and leaves the answers in
 * the shared VornAsk for the request file to read. SetPrompts has to run before RunInterview,
 * because each prompt is taken from an item's First, and RequestKind must be set before either.
 * For each text question the row is emptied, the prompt written and a field opened where the
 * cursor stopped; the typed text goes to the item's Second. The Yes/No answers decide whether
 * their follow-up questions are asked.
 */
#include "request/interview.h"

#include <string>
#include <string_view>

#include "platform/console.h"
#include "platform/cp437.h"
#include "request/yes_no.h"
#include "screen/screen_services.h"
#include "widgets/input_field.h"
#include "widgets/pipe_write.h"

namespace {

constexpr uint8_t kQuestionRow = 12;
constexpr uint8_t kFillChar = "·"_cp437[0];
constexpr uint8_t kMaskChar = '!';

// What differs from one question's field to the next; the row, the fill and
// the mask are the same for all.
struct FieldSettings {
  int16_t foreground;
  int16_t background = 0;
  bool cycleColours = false;
  bool showSpinner = false;
  int16_t spinnerStyle = 0;  // looked at only with the spinner
  int16_t maxLength;
};

constexpr FieldSettings kAliasField{.foreground = 9, .cycleColours = true, .maxLength = 35};
constexpr FieldSettings kAcronymField{.foreground = 9, .cycleColours = true, .maxLength = 3};
constexpr FieldSettings kBoardField{
    .foreground = 9, .showSpinner = true, .spinnerStyle = 2, .maxLength = 40};
constexpr FieldSettings kPaymentField{
    .foreground = 9, .showSpinner = true, .spinnerStyle = 1, .maxLength = 20};
constexpr FieldSettings kGroupField{.foreground = 9, .cycleColours = true, .maxLength = 30};
constexpr FieldSettings kArtistField{.foreground = 9, .cycleColours = true, .maxLength = 20};
constexpr FieldSettings kKindField{.foreground = 7, .cycleColours = true, .maxLength = 20};
// The contact prompt is the longest, 55 visible characters, so its field starts in column 56 and
// 20 characters end in column 75 of 80. Check that sum before lengthening a prompt or a field.
constexpr FieldSettings kContactField{
    .foreground = 11, .showSpinner = true, .spinnerStyle = 2, .maxLength = 20};

constexpr std::string_view kBoardQuestion =
    "|08I|05s |08i|05t |08f|05o|13r |08a b|05o|13a|05r|08d: ";
constexpr std::string_view kPaymentQuestion =
    "|08A|07r|15e |08y|07o|15u |08w|07i|15lli|07n|08g |08t|07o |08p|07a|15y|08: ";
constexpr std::string_view kGroupQuestion =
    "|01I|09s |05i|13t |01f|09o|05r |13a |01g|09r|05o|13u|15p|05: ";

// The board question shows 19 characters; Yes/No begins right after them.
constexpr uint8_t kBoardAnswerColumn = 20;

struct KindPrompts {
  std::string_view first;
  std::string_view second;
};

// Indexed by RequestKind - 1, so the order has to match the menu items and the kinds in the
// request file: ANSi, loader, picture.
constexpr KindPrompts kKindPrompts[3] = {
    {"|15L|07o|08go |15o|07r |15L|07o|08ng |15A|07N|08Si: ",
     "|15H|07o|08w |15L|07o|08ng |15P|07r|08eferab|07l|15y: "},
    {"|15W|07o|08uld |15y|07o|08u |15l|07i|08ke |15m|07u|08sic |15i|07n |15i|07t: ",
     "|15W|07h|08o |15w|07o|08uld |15y|07o|08u |15l|07i|08ke |15t|07o |15w|07r|08ite "
     "|05i|07t|08: "},
    {"|15L|07o|08go |15o|07r |15P|07i|08cture: ", "Style of Picture: "},
};

// 80 visible characters: a bright dash run fading into blue, an ornament,
// a second bright run and blue dashes to the edge.
std::string SeparatorLine() {
  // One byte in code page 437, so each appended dash is one cell. The visible cells add up as 5 +
  // 32 + 15 + 7 + 21 = 80; the pipe codes take none. The |01 that ends a literal colours the
  // dashes appended after it.
  const char dash = "─"_cp437[0];
  std::string line("|15──|11─|03─|09─|01"_cp437);
  line.append(32, dash);
  line += "·─∙·. ·.∙·─·───"_cp437;
  line += "|09─|03─|11─|15─|11─|03─|09─|01"_cp437;
  line.append(21, dash);
  return line;
}

// Starts the question row afresh.
void ClearQuestionRow(VornAsk& s) {
  ScreenGotoXY(s.screen, 1, kQuestionRow);
  ClrEol(s.machine);
}

// The field begins in the cell right after the visible prompt.
std::string AnswerField(VornAsk& s, const FieldSettings& f) {
  // The column is read from the cursor, so nothing may move it between writing the prompt and this
  // call.
  return InputField(s.screen, f.foreground, f.background, f.cycleColours, f.showSpinner,
                    f.spinnerStyle, ScreenWhereX(s.screen), kQuestionRow, f.maxLength, kFillChar,
                    kMaskChar, 0);
}

void Ask(VornAsk& s, DialogItem& item, const FieldSettings& f) {
  ClearQuestionRow(s);
  PipeWrite(s.screen, item.First);
  item.Second = AnswerField(s, f);
}

void DrawFrame(VornAsk& s) {
  // ClrEol fills with the current background, so black is set before the rows are cleared.
  TextBackground(s.machine, 0);
  const std::string separator = SeparatorLine();
  for (uint8_t row = 10; row <= 14; ++row) {
    ScreenGotoXY(s.screen, 1, row);
    ClrEol(s.machine);
    if (row == 10 || row == 14) PipeWrite(s.screen, separator);
  }
}

// The alias becomes part of this text, so pipe codes typed into it act here.
void AskAcronym(VornAsk& s) {
  ClearQuestionRow(s);
  // The closing |07 brings the colour back after whatever the alias did to it. A plain alias of 35
  // characters gives 21 + 35 + 2 = 58 cells, so the acronym field then starts in column 59.
  PipeWrite(s.screen, s.AcronymItem.First + s.AliasItem.Second + " |07:");
  s.AcronymItem.Second = AnswerField(s, kAcronymField);
}

void AskBoard(VornAsk& s) {
  // The acronym line is not cleared: the question covers it and Yes/No
  // clears the rest of the row.
  ScreenGotoXY(s.screen, 1, kQuestionRow);
  PipeWrite(s.screen, kBoardQuestion);
  s.ForBoard = AskYesNo(s, kBoardAnswerColumn, kQuestionRow, 13, 5, 8);
  // On No the five answers keep their old contents; the request file tests ForBoard before it
  // looks at them.
  if (!s.ForBoard) return;
  // The items are asked in array order, which is also the order of the labels in the request file:
  // name, number, affiliations, sysop, co-sysops.
  for (DialogItem& item : s.BoardItems) Ask(s, item, kBoardField);
}

void AskPayment(VornAsk& s) {
  ClearQuestionRow(s);
  PipeWrite(s.screen, kPaymentQuestion);
  s.WillPay = AskYesNo(s, ScreenWhereX(s.screen), kQuestionRow, 15, 7, 8);
  if (s.WillPay) Ask(s, s.PaymentItem, kPaymentField);
}

void AskGroup(VornAsk& s) {
  ClearQuestionRow(s);
  PipeWrite(s.screen, kGroupQuestion);
  s.ForGroup = AskYesNo(s, ScreenWhereX(s.screen), kQuestionRow, 13, 5, 1);
  if (!s.ForGroup) return;
  for (DialogItem& item : s.GroupItems) Ask(s, item, kGroupField);
}

// Menu item 4 is Quit and has no prompts, so this keeps RequestKind - 1 inside the three-entry
// table.
bool IsRequestKind(uint8_t kind) { return kind >= 1 && kind <= 3; }

}  // namespace

void SetPrompts(VornAsk& s) {
  s.AliasItem.First = "|07Your Alias: ";
  // A pipe code is the bar and two characters, so this reads as |07 followed by a visible 2.
  s.AcronymItem.First = "|072 Letter acronym for ";
  s.GroupItems[0].First = "|01G|09r|15o|09u|01p N|09a|15me|01: ";
  s.GroupItems[1].First = "|01W|09h|15at |01t|09y|15pe |01o|09f |01g|09r|15ou|09p|01?: ";
  s.BoardItems[0].First = "|08B|05o|13a|05r|08d N|05a|13me|08: ";
  s.BoardItems[1].First = "|08B|05o|13a|05r|08d N|05u|13mb|05e|08r: ";
  s.BoardItems[2].First = "|08B|05o|13a|05r|08d A|05f|13filiatio|05n|08s: ";
  s.BoardItems[3].First = "|08S|05y|13so|05p|08: ";
  s.BoardItems[4].First = "|08C|05o|13sys|05o|08p(|13s|08): ";
  s.PaymentItem.First = "|08H|07o|15w |08m|07u|15ch |08w|07i|15ll |08y|07o|15u |08p|07a|15y|08: ";
  s.ArtistItem.First = "|03P|11r|15eferr|11e|03d A|11r|15ti|11s|03t, i|11f|03 a|11n|15y|03: ";
  s.ContactItem.First = "|15W|11h|03ere can you Be reach At? <Number & Location Please>: ";
  if (!IsRequestKind(s.RequestKind)) return;
  const KindPrompts& kind = kKindPrompts[s.RequestKind - 1];
  s.KindItems[0].First = kind.first;
  s.KindItems[1].First = kind.second;
}

// The alias must come before the acronym, whose question quotes it. The two kind questions are
// left out when RequestKind is not 1 to 3, as SetPrompts then gives them no text.
void RunInterview(VornAsk& s) {
  DrawFrame(s);
  Ask(s, s.AliasItem, kAliasField);
  AskAcronym(s);
  AskBoard(s);
  AskPayment(s);
  AskGroup(s);
  Ask(s, s.ArtistItem, kArtistField);
  if (IsRequestKind(s.RequestKind))
    for (DialogItem& item : s.KindItems) Ask(s, item, kKindField);
  Ask(s, s.ContactItem, kContactField);
}
