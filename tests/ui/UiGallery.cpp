// Renders each widget of the UI kit on its own into PNG files, so that a person can look at them:
//   ui_gallery [output folder]
// Knobs are bound to the plug-in's parameter tree, meters read a published level of their own.
// No display is needed.
#include "processor/TambroProcessor.h"
#include "ui/KyrLookAndFeel.h"
#include "ui/LabeledKnob.h"
#include "ui/MeterComponent.h"
#include "ui/Theme.h"

#include <array>
#include <atomic>
#include <iostream>
#include <memory>
#include <vector>

namespace
{
using namespace kyr::ui;

// Snapshots are taken at twice the component size, so each PNG has twice the panel's pixels in
// each direction; the combined image and its offsets in writeGallery use the same factor.
constexpr float snapshotScale = 2.0f;

// A backdrop in the window colour with a title over its contents.
class Panel : public juce::Component
{
public:
    explicit Panel (juce::String titleText)
        : title (std::move (titleText))
    {
    }

    void paint (juce::Graphics& g) override
    {
        // findColour goes up through the parent chain, so the colour comes from the look-and-feel
        // the panel reaches through the root component it is added to in main.
        g.fillAll (findColour (juce::ResizableWindow::backgroundColourId));
        g.setColour (theme().dimText);
        g.setFont (monoFont (theme().smallFontHeight + 1.0f));
        // The title sits in the top titleHeight pixels, inset 8 pixels at each side; the last
        // argument lets drawText shorten a title that does not fit with an ellipsis.
        g.drawText (title, getLocalBounds().removeFromTop (titleHeight).reduced (8, 0).toFloat(),
                    juce::Justification::centredLeft, true);
    }

    // Every make*Panel function places its widgets 4 pixels below this strip.
    static constexpr int titleHeight = 22;

private:
    juce::String title;
};

bool writePng (const juce::Image& image, const juce::File& file)
{
    // FileOutputStream appends to an existing file instead of truncating it, so without the delete
    // a rerun could leave stale bytes after the new image.
    file.deleteFile();
    juce::FileOutputStream stream (file);
    juce::PNGImageFormat png;
    // Writing is only tried if the stream opened; a failure is printed and returned, never thrown.
    const auto written = stream.openedOk() && png.writeImageToStream (image, stream);
    std::cout << (written ? "wrote " : "could not write ") << file.getFullPathName() << '\n';
    return written;
}

juce::Image snapshot (juce::Component& component)
{
    // The snapshot covers the whole local area, children included (true), at snapshotScale.
    return component.createComponentSnapshot (component.getLocalBounds(), true, snapshotScale);
}

// Knobs at five positions of one parameter's range, at the size of the editor's small knobs.
std::unique_ptr<Panel> makeKnobPanel (TambroProcessor& processor,
                                      std::vector<std::unique_ptr<LabeledKnob>>& knobs)
{
    // Each knob needs its own parameter to show its own position; knobs sharing one parameter
    // would all show the last value set.
    static constexpr std::array<const char*, 5> ids{"kick_level", "snare_tune", "clap_decay", "drive",
                                                    "volume"};
    static constexpr std::array<float, 5> positions{0.0f, 0.25f, 0.5f, 0.75f, 1.0f};

    auto panel = std::make_unique<Panel> ("LabeledKnob at 0, 0.25, 0.5, 0.75, 1 (88 x 84)");
    // Each knob takes a 96-pixel column (88 wide plus an 8-pixel gap) after a 12-pixel margin: for
    // five knobs 16 + 480 = 496 wide, and 92 high below the title for the 84-pixel knob.
    panel->setSize (16 + 96 * (int)ids.size(), Panel::titleHeight + 92);
    for (size_t i = 0; i < ids.size(); ++i)
    {
        // Positions are normalised values from 0 to 1, set on the parameter before its knob is
        // created.
        processor.apvts.getParameter (ids[i])->setValueNotifyingHost (positions[i]);
        // The caller's vector owns the knobs beyond this function; addAndMakeVisible does not make
        // the panel their owner.
        auto& knob = *knobs.emplace_back (
            std::make_unique<LabeledKnob> (processor.apvts, ids[i], juce::String (ids[i]).toUpperCase()));
        panel->addAndMakeVisible (knob);
        knob.setBounds (12 + 96 * (int)i, Panel::titleHeight + 4, 88, 84);
    }
    return panel;
}

// A wide knob as in a voice row of the editor.
std::unique_ptr<Panel> makeWideKnobPanel (TambroProcessor& processor,
                                          std::vector<std::unique_ptr<LabeledKnob>>& knobs)
{
    auto panel = std::make_unique<Panel> ("LabeledKnob 182 x 69");
    // 206 = 12 + 182 + 12, and the height leaves 4 pixels above and below the 69-pixel knob.
    panel->setSize (206, Panel::titleHeight + 77);
    processor.apvts.getParameter ("tom_tune")->setValueNotifyingHost (0.62f);
    auto& knob = *knobs.emplace_back (std::make_unique<LabeledKnob> (processor.apvts, "tom_tune", "TUNE"));
    panel->addAndMakeVisible (knob);
    knob.setBounds (12, Panel::titleHeight + 4, 182, 69);
    return panel;
}

// The knob drawing large, on bare rotary sliders without value boxes.
std::unique_ptr<Panel> makeLargeKnobPanel (std::vector<std::unique_ptr<juce::Slider>>& sliders)
{
    // These sliders are bound to no parameter, so positions go straight into setValue;
    // dontSendNotification keeps listeners from being called.
    static constexpr std::array<double, 3> positions{0.1, 0.65, 1.0};

    auto panel = std::make_unique<Panel> ("KyrLookAndFeel knob drawing at 0.1, 0.65, 1 (150 x 150)");
    // With three 160-pixel columns the panel is 16 + 480 = 496 wide, as wide as the knob panel.
    panel->setSize (16 + 160 * (int)positions.size(), Panel::titleHeight + 158);
    for (size_t i = 0; i < positions.size(); ++i)
    {
        auto& slider = *sliders.emplace_back (std::make_unique<juce::Slider> (
            juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox));
        slider.setRange (0.0, 1.0);
        slider.setValue (positions[i], juce::dontSendNotification);
        panel->addAndMakeVisible (slider);
        slider.setBounds (12 + 160 * (int)i, Panel::titleHeight + 4, 150, 150);
    }
    return panel;
}

// Meters settled on a few published peaks; the last two show the clip colour.
std::unique_ptr<Panel>
makeMeterPanel (std::vector<std::unique_ptr<MeterComponent>>& meters,
                std::vector<std::unique_ptr<std::array<std::atomic<float>, 3>>>& sources)
{
    static constexpr std::array<float, 6> peaks{0.0f, 0.01f, 0.1f, 0.5f, 0.6f, 1.0f};

    auto panel = std::make_unique<Panel> ("MeterComponent at peaks 0, 0.01, 0.1, 0.5, 0.6, 1");
    panel->setSize (16 + 60 * (int)peaks.size(), Panel::titleHeight + 184);
    for (size_t i = 0; i < peaks.size(); ++i)
    {
        // Each source array lives on the heap, so its address stays fixed while the vector grows
        // and the meters keep a valid pointer to it; only element 1 is written, the other two stay
        // zero from value-initialisation.
        auto& source = *sources.emplace_back (std::make_unique<std::array<std::atomic<float>, 3>>());
        source[1].store (peaks[i]);
        // Every peak is shown on a short wide meter (52 × 44) and on a tall narrow one (40 × 120)
        // below it, both reading the same source.
        for (const auto& bounds : {juce::Rectangle<int> (12 + 60 * (int)i, Panel::titleHeight + 4, 52, 44),
                                   juce::Rectangle<int> (18 + 60 * (int)i, Panel::titleHeight + 56, 40, 120)})
        {
            auto& meter = *meters.emplace_back (std::make_unique<MeterComponent> (source.data(), "OUT"));
            // Called directly because no message loop runs here, so the meter's timer never fires
            // before the snapshot.
            meter.timerCallback();
            panel->addAndMakeVisible (meter);
            meter.setBounds (bounds);
        }
    }
    return panel;
}

// JUCE's stock widgets in the look-and-feel's colours.
struct StockWidgets
{
    juce::ComboBox presets;
    juce::TextButton off{"KICK"};
    juce::TextButton on{"SNARE"};
    // The first argument is the component name, left empty; the second is the shown text.
    juce::Label label{{}, "Label text"};
};

std::unique_ptr<Panel> makeStockWidgetPanel (StockWidgets& widgets)
{
    auto panel = std::make_unique<Panel> ("KyrLookAndFeel: ComboBox, TextButton off and on, Label");
    panel->setSize (420, Panel::titleHeight + 40);
    widgets.presets.addItem ("Factory preset", 1);
    widgets.presets.setSelectedId (1, juce::dontSendNotification);
    // Only the second button is toggled on, so the off and on looks stand side by side.
    widgets.on.setToggleState (true, juce::dontSendNotification);

    auto row = juce::Rectangle<int> (12, Panel::titleHeight + 4, 400, 28);
    for (auto* widget :
         std::initializer_list<juce::Component*>{&widgets.presets, &widgets.off, &widgets.on, &widgets.label})
    {
        panel->addAndMakeVisible (*widget);
        // The combo box takes 150 pixels and each other widget 76, with 8-pixel gaps; after 150 +
        // 8 + 76 + 8 + 76 + 8 = 326 of the 400-pixel row, the label gets the remaining 74, since
        // removeFromLeft takes no more than is left.
        widget->setBounds (row.removeFromLeft (widget == &widgets.presets ? 150 : 76));
        row.removeFromLeft (8);
    }
    return panel;
}

// Each panel's own picture, then all of them stacked into one.
bool writeGallery (const std::vector<std::pair<juce::String, juce::Component*>>& panels,
                   const juce::File& folder)
{
    // writePng stands before && ok, so it is never short-circuited: every panel is written even
    // after a failure, and ok remembers any failure.
    bool ok = true;
    int width = 0;
    int height = 0;
    for (auto& [name, panel] : panels)
    {
        ok = writePng (snapshot (*panel), folder.getChildFile (name + ".png")) && ok;
        width = std::max (width, panel->getWidth());
        height += panel->getHeight();
    }

    // For the five panels in main the widest is 496 and the heights add up to 114 + 99 + 180 + 206
    // + 62 = 661, giving a 992 × 1322 image; true starts it cleared to transparent.
    juce::Image combined (juce::Image::ARGB, (int)((float)width * snapshotScale),
                          (int)((float)height * snapshotScale), true);
    juce::Graphics g (combined);
    // The background shows to the right of panels narrower than the widest one.
    g.fillAll (theme().background);
    int top = 0;
    for (auto& [name, panel] : panels)
    {
        // Each panel is snapshotted again rather than kept from the first loop; top counts in
        // component pixels and is scaled only when drawn.
        g.drawImageAt (snapshot (*panel), 0, (int)((float)top * snapshotScale));
        top += panel->getHeight();
    }
    // The combined image is written even if a single panel failed, and the result is false if any
    // write failed.
    return writePng (combined, folder.getChildFile ("ui-gallery.png")) && ok;
}
} // namespace

int main (int argc, char* argv[])
{
    // Declared first, so JUCE's GUI support is set up before any component, image or font exists
    // and is torn down after all other locals.
    const juce::ScopedJuceInitialiser_GUI juceGui;
    // A relative argument is resolved against the working directory; getChildFile also accepts an
    // absolute path.
    const auto folder = argc > 1 ? juce::File::getCurrentWorkingDirectory().getChildFile (argv[1])
                                 : juce::File::getCurrentWorkingDirectory();
    // createDirectory also succeeds when the folder already exists.
    if (!folder.createDirectory())
    {
        std::cerr << "cannot create " << folder.getFullPathName() << '\n';
        return 1;
    }

    // Declared before the components that use it, so it is destroyed after them.
    KyrLookAndFeel lookAndFeel;
    TambroProcessor processor;
    std::vector<std::unique_ptr<LabeledKnob>> knobs;
    std::vector<std::unique_ptr<juce::Slider>> sliders;
    std::vector<std::unique_ptr<MeterComponent>> meters;
    std::vector<std::unique_ptr<std::array<std::atomic<float>, 3>>> sources;
    StockWidgets widgets;

    // The look-and-feel is installed before the knobs are made, as in the editor.
    juce::Component root;
    root.setLookAndFeel (&lookAndFeel);
    std::vector<std::unique_ptr<Panel>> panels;
    panels.push_back (makeKnobPanel (processor, knobs));
    panels.push_back (makeWideKnobPanel (processor, knobs));
    panels.push_back (makeLargeKnobPanel (sliders));
    panels.push_back (makeMeterPanel (meters, sources));
    panels.push_back (makeStockWidgetPanel (widgets));

    std::vector<std::pair<juce::String, juce::Component*>> named;
    // Names go with the panels by index, in the order they were pushed above.
    const std::array<const char*, 5> names{"knobs", "knob-wide", "knob-drawing", "meters", "stock-widgets"};
    for (size_t i = 0; i < panels.size(); ++i)
    {
        // The panel is added without being made visible; through root, it and its children reach
        // KyrLookAndFeel.
        root.addChildComponent (*panels[i]);
        named.emplace_back (names[i], panels[i].get());
    }

    const auto ok = writeGallery (named, folder);
    root.removeAllChildren();
    // Clears root's pointer to the look-and-feel before the locals are destroyed, so no component
    // still refers to it when it goes.
    root.setLookAndFeel (nullptr);
    return ok ? 0 : 1;
}
