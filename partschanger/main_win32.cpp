// partschanger.exe: the window for the parts groups.
#include "choicewindow.h"
#include "parts.h"

#include <iterator>

int felni[8];
changer::Bitmap bmp1, bmp2, bmp3, bmp4, bmp5, bmp6, bmp7, bmp8;

namespace {

// In group order.
changer::Bitmap* const kSlots[] = {&bmp1, &bmp2, &bmp3, &bmp4, &bmp5, &bmp6, &bmp7, &bmp8};
static_assert(std::size(kSlots) == std::size(felni));
static_assert(std::size(kSlots) == changer::kMirrorGroup + 1, "one image slot per parts group");

// The placeholders are on screen from the first paint on, so they are loaded before WinMain.
const bool kPlaceholdersLoaded = (changer::loadPlaceholders(changer::kPartsChanger, {felni, kSlots}), true);

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    return changer::runChoiceWindow(instance, changer::kPartsChanger, {felni, kSlots});
}
