// Every text, rectangle, control id and path of tyrechanger.
#include "rims.h"

#include <iterator>

namespace changer {

namespace {

// Boxes start 170 apart (10, 180, 350), so a width of 150 leaves a gap of 20.
constexpr int kBoxW = 150, kBoxH = 130, kRadioW = 100, kRadioH = 30;

// Ids run on through the three option arrays, 2 to 10, so none repeats within the window.
constexpr Option kTarmac[] = {
    {"Speedline", 2, {20, 30, kRadioW, kRadioH}, "ini\\wheels\\tarmac\\speedline.bmp", "ini\\wheels\\tarmac\\speedline.txt"},
    {"Montreal", 3, {20, 55, kRadioW, kRadioH}, "ini\\wheels\\tarmac\\montreal.bmp", "ini\\wheels\\tarmac\\montreal.txt"},
    {"ATS", 4, {20, 80, kRadioW, kRadioH}, "ini\\wheels\\tarmac\\ats.bmp", "ini\\wheels\\tarmac\\ats.txt"},
    {"Steel", 5, {20, 105, kRadioW, kRadioH}, "ini\\wheels\\tarmac\\steel.bmp", "ini\\wheels\\tarmac\\steel.txt"},
};
// Road is 110 wide and ends at 300, still inside the gravel box, which ends at 330.
constexpr Option kGravel[] = {
    {"OZ", 6, {190, 30, kRadioW, kRadioH}, "ini\\wheels\\gravel\\oz.bmp", "ini\\wheels\\gravel\\oz.txt"},
    {"Steel", 7, {190, 55, kRadioW, kRadioH}, "ini\\wheels\\gravel\\steel.bmp", "ini\\wheels\\gravel\\steel.txt"},
    {"Road", 8, {190, 80, 110, kRadioH}, "ini\\wheels\\gravel\\road.bmp", "ini\\wheels\\gravel\\road.txt"},
};
constexpr Option kSnow[] = {
    {"OZ", 9, {360, 30, kRadioW, kRadioH}, "ini\\wheels\\snow\\oz.bmp", "ini\\wheels\\snow\\oz.txt"},
    {"Road", 10, {360, 55, kRadioW, kRadioH}, "ini\\wheels\\snow\\road.bmp", "ini\\wheels\\snow\\road.txt"},
};

// The order must match the slots in main_win32.cpp, where bmp1 is tarmac, bmp2 gravel and bmp3
// snow.
constexpr Group kGroups[] = {
    {"tarmac", "Choose Tarmac Rim", {10, 10, kBoxW, kBoxH}, {10, 180}, "ini\\wheels\\tarmac\\rim.bmp", kTarmac},
    {"gravel", "Choose Gravel Rim", {180, 10, kBoxW, kBoxH}, {180, 180}, "ini\\wheels\\gravel\\rim.bmp", kGravel},
    {"snow", "Choose Snow Rim", {350, 10, kBoxW, kBoxH}, {350, 180}, "ini\\wheels\\snow\\rim.bmp", kSnow},
};

// Check order: tarmac, gravel, snow.
constexpr BlockSpec kBlocks[] = {
    {"----------------aszfaltfelni----------------", 106, 0},
    {"----------------murvafelni----------------", 81, 1},
    {"----------------havasfelni----------------", 54, 2},
};

// Callers hold three felni values, so another surface means changing those arrays too.
static_assert(std::size(kGroups) == 3 && std::size(kBlocks) == 3);

}  // namespace

// The extern declaration in rims.h gives this const external linkage. main_win32.cpp reads it
// while initialising its own globals, before WinMain, so keep the initialisers constant: the order
// of dynamic initialisation across source files is not fixed.
const Tool kTyreChanger = {
    "rims",
    {"Zarn KMRB XRT Tyre", "Zarn KMRB XRT Tyre Changer", {100, 100, 530, 440}, "Install Wheels and Exit",
     {165, 350, 180, 30}, "Choose rim for all type of tyre!", "Rims installed"},
    kGroups,
    {"Zarn_KMRB_XRT.ini", "Zarn_KMRB_XRT-ini.bak", kBlocks},
    nullptr,
};

}  // namespace changer
