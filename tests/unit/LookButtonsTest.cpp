/*
 * Checks how tsy::Look creates, places and outlines buttons and how it arranges a file browser.
 * Most tests call one look method directly on widgets made on the spot and compare the resulting
 * bounds or colours. The outline test paints a whole button instead, so there the look has to be
 * installed on the button first.
 */
#include <gtest/gtest.h>

#include "WidgetTestSupport.h"
#include "toolkit/DocumentWindowButton.h"
#include "toolkit/Look.h"

namespace
{
// Whether any pixel of the image is close to the colour.
bool imageContains (const juce::Image& image, juce::Colour colour)
{
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const auto p = image.getPixelAt (x, y);
            // Near matches count because blended edge pixels rarely hit a colour exactly: a red of
            // 226 passes for 255. The 8-bit channels promote to int before the subtraction, so abs
            // sees a signed difference.
            if (p.getAlpha() > 200 && std::abs (p.getRed() - colour.getRed()) < 30
                && std::abs (p.getGreen() - colour.getGreen()) < 30 && std::abs (p.getBlue() - colour.getBlue()) < 30)
                return true;
        }
    return false;
}

struct ThinOutlineLook : tsy::Look
{
    explicit ThinOutlineLook (int outline) : outline (outline) {}
    Sizes getSizes() const override
    {
        auto s = tsy::Look::getSizes();
        s.outlineThickness = outline;
        return s;
    }
    int outline;
};
} // namespace

TEST (LookButtons, TitleBarButtonsByType)
{
    tsy::Look look;
    // Entries 11 and 14 share a default, so distinct values tell them apart. applyPalette() is not
    // called, so the checks below hold only if the buttons take their colours from the palette
    // itself.
    look.palette.argb[11] = 0xff112233;
    look.palette.argb[14] = 0xff445566;

    struct Case
    {
        int type;
        const char* name;
        juce::uint32 colour;
    };
    for (const auto& c : { Case { juce::DocumentWindow::closeButton, "close", 0xff112233 },
                           Case { juce::DocumentWindow::minimiseButton, "minimise", 0xff445566 },
                           Case { juce::DocumentWindow::maximiseButton, "maximise", 0xff0a830a } })
    {
        std::unique_ptr<juce::Button> button (look.createDocumentWindowButton (c.type));
        auto* windowButton = dynamic_cast<tsy::DocumentWindowButton*> (button.get());
        // Stops the whole test on a wrong type, since the lines below dereference the pointer.
        ASSERT_NE (windowButton, nullptr) << c.name;
        EXPECT_EQ (windowButton->getName(), c.name);
        EXPECT_EQ (windowButton->colour, juce::Colour (c.colour)) << c.name;
        EXPECT_FALSE (windowButton->normalShape.isEmpty());
        EXPECT_FALSE (windowButton->toggledShape.isEmpty());
    }

    // JUCE's three button types are the bits 1, 2 and 4. Neither 0 nor 8 is one of them, and the
    // result is null.
    EXPECT_EQ (std::unique_ptr<juce::Button> (look.createDocumentWindowButton (0)), nullptr);
    EXPECT_EQ (std::unique_ptr<juce::Button> (look.createDocumentWindowButton (8)), nullptr);
}

TEST (LookButtons, TitleBarButtonsSitSideBySideAndSkipMissingOnes)
{
    tsy::Look look;
    juce::DocumentWindow window ("w", juce::Colours::black, juce::DocumentWindow::allButtons, false);
    juce::TextButton minimise, maximise, close;

    look.positionDocumentWindowButtons (window, 10, 0, 300, 20, &minimise, &maximise, &close, false);
    // Placed from the right edge leftwards: 10 + 300 - 24 = 286, then 24 less for each further
    // button.
    EXPECT_EQ (close.getBounds(), juce::Rectangle<int> (286, 0, 24, 20));
    EXPECT_EQ (maximise.getBounds(), juce::Rectangle<int> (262, 0, 24, 20));
    EXPECT_EQ (minimise.getBounds(), juce::Rectangle<int> (238, 0, 24, 20));

    // A title bar that starts below the top gives its buttons the rest of its height.
    look.positionDocumentWindowButtons (window, 10, 5, 300, 25, &minimise, nullptr, &close, true);
    // On the left the row starts with close at 10. The absent maximise button leaves no gap, so
    // minimise follows at 10 + 24 = 34. The height is 25 - 5 = 20.
    EXPECT_EQ (close.getBounds(), juce::Rectangle<int> (10, 5, 24, 20));
    EXPECT_EQ (minimise.getBounds(), juce::Rectangle<int> (34, 5, 24, 20));
}

TEST (LookButtons, OnlyConnectedButtonsWithAnOutlineThicknessGetAnOutline)
{
    struct Case
    {
        int outline;
        int connected;
        bool expectOutline;
    };
    for (const auto& c : { Case { 1, 0, false }, Case { 1, juce::Button::ConnectedOnLeft, true },
                           Case { 0, juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight, false } })
    {
        ThinOutlineLook look (c.outline);
        juce::TextButton button;
        button.setLookAndFeel (&look);
        button.setBounds (0, 0, 60, 24);
        button.setConnectedEdges (c.connected);
        // With a blue fill, a red pixel in the image points to the outline.
        button.setColour (juce::TextButton::buttonColourId, juce::Colours::blue);
        button.setColour (juce::ComboBox::outlineColourId, juce::Colours::red);

        const auto image = widget_testing::paintToImage (button);
        EXPECT_EQ (imageContains (image, juce::Colours::red), c.expectOutline) << c.outline << " " << c.connected;
        button.setLookAndFeel (nullptr);
    }
}

TEST (LookButtons, FileBrowserLayoutFromTheMetrics)
{
    struct Preview : juce::FilePreviewComponent
    {
        void selectedFileChanged (const juce::File&) override {}
    };

    tsy::Look look;
    juce::FileBrowserComponent browser (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                                        juce::File(), nullptr, nullptr);
    browser.setSize (300, 200);
    juce::ComboBox path;
    juce::TextEditor name;
    juce::TextButton up;
    Preview preview;

    look.layoutFileBrowserComponent (browser, nullptr, &preview, &path, &name, &up);
    // The up button's 20 and a gap of 5 leave the path box 300 - 25 = 275. The name box takes the
    // bottom 25, and the preview gets the right 100 of the 200 - 2 * 25 = 150 high area between
    // the rows.
    EXPECT_EQ (path.getBounds(), juce::Rectangle<int> (0, 0, 275, 25));
    EXPECT_EQ (up.getBounds(), juce::Rectangle<int> (280, 0, 20, 25));
    EXPECT_EQ (name.getBounds(), juce::Rectangle<int> (25, 175, 275, 25));
    EXPECT_EQ (preview.getBounds(), juce::Rectangle<int> (200, 25, 100, 150));

    // Without an up button nothing is placed.
    juce::ComboBox otherPath;
    // A fresh box starts with empty bounds; the one used above would still hold its earlier place.
    look.layoutFileBrowserComponent (browser, nullptr, nullptr, &otherPath, &name, nullptr);
    EXPECT_TRUE (otherPath.getBounds().isEmpty());
}
