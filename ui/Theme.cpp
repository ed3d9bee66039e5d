/*
 * Holds the single shared theme and builds the kit's bold monospaced font.
 */
#include "ui/Theme.h"

namespace kyr::ui
{
const Theme& theme()
{
    // Built on first call, with thread-safe initialisation.
    static const Theme sharedTheme;
    return sharedTheme;
}

juce::Font monoFont (float height)
{
    return juce::Font (juce::FontOptions()
                           .withName (juce::Font::getDefaultMonospacedFontName())
                           .withHeight (height)
                           .withStyle ("Bold"));
}
} // namespace kyr::ui
