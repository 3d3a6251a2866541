// tyrechanger.exe: the window for the rim groups.
#include "choicewindow.h"
#include "rims.h"

#include <iterator>

int felni[3];
changer::Bitmap bmp1, bmp2, bmp3;

namespace {

// In group order: tarmac, gravel, snow. runChoiceWindow checks the count against the table.
changer::Bitmap* const kSlots[] = {&bmp1, &bmp2, &bmp3};
static_assert(std::size(kSlots) == std::size(felni));

// The placeholders are on screen from the first paint on, so they are loaded before WinMain.
const bool kPlaceholdersLoaded = (changer::loadPlaceholders(changer::kTyreChanger, {felni, kSlots}), true);

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    return changer::runChoiceWindow(instance, changer::kTyreChanger, {felni, kSlots});
}
