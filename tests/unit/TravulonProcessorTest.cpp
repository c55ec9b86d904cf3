#include <gtest/gtest.h>

#include "core/TravulonProcessor.h"
#include "editor/TravulonEditor.h"

TEST (TravulonProcessor, DescribesItselfToTheHost)
{
    trv::TravulonProcessor p;
    EXPECT_EQ (p.getName(), "Travulon");
    EXPECT_EQ (p.getTailLengthSeconds(), 10.0);
    EXPECT_EQ (p.getNumPrograms(), 1);
    EXPECT_EQ (p.getCurrentProgram(), 0);
    EXPECT_EQ (p.getProgramName (5), "default");
    EXPECT_FALSE (p.acceptsMidi());
    EXPECT_FALSE (p.producesMidi());
    EXPECT_TRUE (p.hasEditor());
    EXPECT_EQ (p.getMainBusNumInputChannels(), 1);
    EXPECT_EQ (p.getMainBusNumOutputChannels(), 12);
}

TEST (TravulonEditor, OpensAtTheLastSizeAndRemembersResizes)
{
    trv::TravulonProcessor p;
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (p.createEditor());
        ASSERT_NE (dynamic_cast<trv::gui::TravulonEditor*> (editor.get()), nullptr);
        EXPECT_EQ (editor->getWidth(), 1600);
        EXPECT_EQ (editor->getHeight(), 1000);
        ASSERT_NE (editor->resizableCorner, nullptr);
        EXPECT_EQ (editor->resizableCorner->getBounds(), juce::Rectangle<int> (1560, 960, 40, 40));

        editor->setSize (2000, 1500);
        EXPECT_EQ (editor->resizableCorner->getBounds(), juce::Rectangle<int> (1960, 1460, 40, 40));
        EXPECT_EQ (p.lastWidth, 2000);
        EXPECT_EQ (p.lastHeight, 1500);

        juce::Component plain;
        EXPECT_EQ (editor->getControlParameterIndex (plain), -1);
        plain.getProperties().set ("paramID", 11);
        EXPECT_EQ (editor->getControlParameterIndex (plain), 11);
        p.editorBeingDeleted (editor.get());
    }

    p.lastWidth = 2000;
    p.lastHeight = 1200;
    std::unique_ptr<juce::AudioProcessorEditor> editor (p.createEditor());
    EXPECT_EQ (editor->getBounds().getWidth(), 2000);
    EXPECT_EQ (editor->getBounds().getHeight(), 1200);
    p.editorBeingDeleted (editor.get());
}
