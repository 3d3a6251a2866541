// Every text, rectangle, control id and path of partschanger.
#include "parts.h"

#include <iterator>

namespace changer {

namespace {

// Boxes stand in columns at x 10, 180, 350 and 520, which leaves 20 between boxes 150 wide. A
// group's first radio button starts 10 right of its box's left edge and 20 below its top, and each
// further one 25 lower, so moving a box in kGroups means moving its options' rectangles too.
constexpr int kBoxW = 150, kBoxH = 130, kRadioW = 100, kRadioH = 30;

// A row's place, counted from 1, is the value felni holds for it: OFF is 1 and ON is 2. The number
// after the label is the control id and plays no part in that, so reordering rows changes what a
// given choice installs.
constexpr Option kFrontCarplate[] = {
    {"OFF", 2, {20, 30, kRadioW, kRadioH}, "ini\\frontcarplate\\off.bmp", "ini\\frontcarplate\\OFF\\off.txt"},
    {"ON", 3, {20, 55, kRadioW, kRadioH}, "ini\\frontcarplate\\on.bmp", "ini\\frontcarplate\\ON\\on.txt"},
};
// kVariants refers to these rows by number, 1 for OFF and 2 for ON, so a moved or added row needs
// a matching change there.
constexpr Option kLights[] = {
    {"OFF", 6, {190, 30, kRadioW, kRadioH}, "ini\\Lights\\off.bmp", "ini\\Lights\\OFF\\off.txt"},
    {"ON", 7, {190, 55, kRadioW, kRadioH}, "ini\\Lights\\on.bmp", "ini\\Lights\\ON\\on.txt"},
};
// "Not Used" shows the Lights group's OFF picture.
constexpr Option kExtraLights[] = {
    {"Not Used", 9, {360, 30, kRadioW, kRadioH}, "ini\\Lights\\off.bmp", "ini\\bumperextralights\\NOTUSED\\notused.txt"},
    {"OFF", 10, {360, 55, kRadioW, kRadioH}, "ini\\bumperextralights\\bumoff.bmp", "ini\\bumperextralights\\OFF\\off.txt"},
    {"ON", 11, {360, 80, kRadioW, kRadioH}, "ini\\bumperextralights\\bumon.bmp", "ini\\bumperextralights\\ON\\on.txt"},
};
// A bottom-row group: its picture starts at y 360, above the box at 520, while top-row pictures
// start at 160, below their boxes.
constexpr Option kDashboard[] = {
    {"Analog", 13, {530, 540, kRadioW, kRadioH}, "ini\\dashboard\\analog.bmp", "ini\\dashboard\\analog\\analog.txt"},
    {"Stack", 14, {530, 565, kRadioW, kRadioH}, "ini\\dashboard\\stack.bmp", "ini\\dashboard\\stack\\stack.txt"},
};
constexpr Option kBackCarplate[] = {
    {"OFF", 15, {20, 540, kRadioW, kRadioH}, "ini\\backcarplate\\off.bmp", "ini\\backcarplate\\OFF\\off.txt"},
    {"ON", 16, {20, 565, kRadioW, kRadioH}, "ini\\backcarplate\\on.bmp", "ini\\backcarplate\\ON\\on.txt"},
};
// The wing pictures are crossed over, as the add-on ships them: OFF previews on.bmp.
constexpr Option kTopWing[] = {
    {"OFF", 17, {190, 540, kRadioW, kRadioH}, "ini\\wing\\on.bmp", "ini\\wing\\off\\off.txt"},
    {"ON", 18, {190, 565, kRadioW, kRadioH}, "ini\\wing\\off.bmp", "ini\\wing\\on\\on.txt"},
};
constexpr Option kMudflap[] = {
    {"OFF", 19, {360, 540, kRadioW, kRadioH}, "ini\\mudflap\\off.bmp", "ini\\mudflap\\off\\off.txt"},
    {"ON", 20, {360, 565, kRadioW, kRadioH}, "ini\\mudflap\\on.bmp", "ini\\mudflap\\on\\on.txt"},
};
// The labels differ from the folder names: "80's" installs from stock, "Modern" from racing.
constexpr Option kMirror[] = {
    {"80's", 21, {530, 30, kRadioW, kRadioH}, "ini\\mirror\\stock.bmp", "ini\\mirror\\stock\\stock.txt"},
    {"Modern", 22, {530, 55, kRadioW, kRadioH}, "ini\\mirror\\racing.bmp", "ini\\mirror\\racing\\racing.txt"},
};

// In felni order, which is also the order of creation and of painting.
constexpr Group kGroups[] = {
    {"front-carplate", "Front Carplate", {10, 10, kBoxW, kBoxH}, {10, 160}, "ini\\choose.bmp", kFrontCarplate},
    {"lights", "Lights", {180, 10, kBoxW, kBoxH}, {180, 160}, "ini\\choose.bmp", kLights},
    {"extra-lights", "Extra Lights", {350, 10, kBoxW, kBoxH}, {350, 160}, "ini\\choose.bmp", kExtraLights},
    {"dashboard", "Dashboard", {520, 520, kBoxW, kBoxH}, {520, 360}, "ini\\choose3.bmp", kDashboard},
    {"back-carplate", "Back Carplate", {10, 520, kBoxW, kBoxH}, {10, 360}, "ini\\choose2.bmp", kBackCarplate},
    {"top-wing", "Top Wing", {180, 520, kBoxW, kBoxH}, {180, 360}, "ini\\choose2.bmp", kTopWing},
    {"mudflap", "Mudflap", {350, 520, kBoxW, kBoxH}, {350, 360}, "ini\\choose2.bmp", kMudflap},
    {"mirror", "Mirror, CB Anten", {520, 10, kBoxW, kBoxH}, {520, 160}, "ini\\choose.bmp", kMirror},
};

// Check order; the markers differ in their numbers of dashes and are matched exactly.
constexpr BlockSpec kBlocks[] = {
    {"----------------BumperExtralights-----------", 31, kExtraLightsGroup},
    {"------------FrontCarplate--------------", 10, kFrontCarplateGroup},
    {"------------BackCarplate---------------", 8, kBackCarplateGroup},
    {"-------------MirrorChange---------------", 53, kMirrorGroup},
    {"-----------Mudflaps---------------", 8, kMudflapGroup},
    {"-------------Wing---------------", 10, kTopWingGroup},
    {"----------------Dashboard----------------", 31, kDashboardGroup},
    {"---------------PermanentLights------------", 108, kLightsGroup},
};

// This compares counts only. Each row of kGroups must also stand at the index of its PartsGroup
// enumerator, because kBlocks and kVariantChoosers pick choices by that index.
static_assert(std::size(kGroups) == 8 && std::size(kBlocks) == 8);

// The secondary settings file is replaced whole by the variant for the Lights and Extra Lights
// choices; Extra Lights "Not Used" and "OFF" share one.
constexpr std::size_t kVariantChoosers[] = {kLightsGroup, kExtraLightsGroup};
// Each row has one set of accepted values per chooser, in the order of kVariantChoosers. Lights ON
// with Extra Lights "Not Used" gives 2 and 1: the first two rows refuse the 2, the third accepts
// both. The four rows cover all six combinations without overlap; a new option in either group
// must be added to a set.
constexpr Variant kVariants[] = {
    {"ini\\settingschange\\LightsOFFBumperLightsOFF\\Zarn_KMRB_XRT_settings.ini", {anyOf({1}), anyOf({1, 2})}},
    {"ini\\settingschange\\LightsOFFBumperLightsON\\Zarn_KMRB_XRT_settings.ini", {anyOf({1}), anyOf({3})}},
    {"ini\\settingschange\\LightsONBumperLightsOFF\\Zarn_KMRB_XRT_settings.ini", {anyOf({2}), anyOf({1, 2})}},
    {"ini\\settingschange\\LightsONBumperLightsON\\Zarn_KMRB_XRT_settings.ini", {anyOf({2}), anyOf({3})}},
};
constexpr WholeFile kSecondary = {kSecondarySettings, kSecondaryBackup, kVariantChoosers, kVariants};

}  // namespace

// The extern declaration in parts.h gives this const external linkage. main_win32.cpp reads the
// table while its own globals are initialized, and the order of that between source files is not
// fixed, so the table should need no construction at run time.
const Tool kPartsChanger = {
    "parts",
    {"Zarn KMRB XRT Lights and Parts", "Zarn KMRB XRT Lights and Parts Changer", {50, 20, 695, 700},
     "Install Parts and Exit", {250, 320, 180, 30}, "Choose one all 8 boxes!", "Parts installed"},
    kGroups,
    {kMainSettings, kMainBackup, kBlocks},
    &kSecondary,
};

}  // namespace changer
