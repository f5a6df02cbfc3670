// The first editor: what it shows and what its buttons do, headless with the message loop pumped.

#include "ProcessorFixture.h"

#include "plugin/PluginEditor.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

using plinkton::test::HostedProcessor;
using plinkton::test::testPrint;

namespace
{
juce::Button* findButton (juce::Component& parent, const juce::String& text)
{
    for (auto* child : parent.getChildren())
        if (auto* button = dynamic_cast<juce::Button*> (child); button != nullptr && button->getButtonText() == text)
            return button;

    return nullptr;
}
} // namespace

TEST (PluginEditor, ShowsTheCurrentPrintAndSwitchesThePreview)
{
    HostedProcessor hosted;
    auto& p = hosted.session();
    std::unique_ptr<juce::AudioProcessorEditor> base (hosted.processor->createEditor());
    auto* editor = dynamic_cast<PlinktonAudioProcessorEditor*> (base.get());
    ASSERT_NE (editor, nullptr);

    EXPECT_EQ (editor->getStatusText(), "PRESS START");
    EXPECT_EQ (editor->getStartText(), "START");

    auto* preview = findButton (*editor, "PREVIEW");
    ASSERT_NE (preview, nullptr);
    preview->triggerClick();
    ASSERT_TRUE (plinkton::test::pumpMessagesUntil ([&] { return p.isPreviewActive(); }));
    EXPECT_TRUE (preview->getToggleState());

    preview->triggerClick();
    ASSERT_TRUE (plinkton::test::pumpMessagesUntil ([&] { return ! p.isPreviewActive(); }));

    auto print = testPrint (3);
    print.printNumber = 42;
    print.styleName = "Castle Run";
    print.key = 1;
    print.minor = false;
    p.restorePrint (print);
    ASSERT_TRUE (plinkton::test::pumpMessagesUntil ([&] { return editor->getStatusText() != "PRESS START"; }));
    EXPECT_EQ (editor->getStatusText(), "PRINT #000042  CASTLE RUN  C# MAJOR");

    base.reset();
    plinkton::test::pumpMessagesFor (50); // nothing left behind that calls into the gone editor
}

// START from the editor: it reads "LOADING..." while the loop is made, then shows the new print.
TEST (PluginEditor, StartGeneratesAndShowsTheNewPrint)
{
    plinkton::test::FreshUserFolders folders;
    HostedProcessor hosted;
    auto& p = hosted.session();
    std::unique_ptr<juce::AudioProcessorEditor> base (hosted.processor->createEditor());
    auto* editor = dynamic_cast<PlinktonAudioProcessorEditor*> (base.get());
    ASSERT_NE (editor, nullptr);

    auto* start = findButton (*editor, "START");
    ASSERT_NE (start, nullptr);
    start->triggerClick();
    ASSERT_TRUE (plinkton::test::pumpMessagesUntil ([&] { return p.isGenerating() || p.getCurrentPrint() != nullptr; }));

    if (p.isGenerating())
    {
        EXPECT_EQ (editor->getStartText(), "LOADING...");
        EXPECT_FALSE (start->isEnabled());
    }

    ASSERT_TRUE (plinkton::test::pumpMessagesUntil ([&] { return p.getCurrentPrint() != nullptr && ! p.isGenerating(); }, 120000));
    plinkton::test::pumpMessagesFor (50);

    const auto* print = p.getCurrentPrint();
    EXPECT_EQ (editor->getStatusText(), "PRINT #000001  " + print->styleName.toUpperCase() + "  A MINOR");
    EXPECT_EQ (editor->getStartText(), "START");
    EXPECT_TRUE (start->isEnabled());

    // A generation whose editor has closed in the meantime reaches nobody.
    start->triggerClick();
    plinkton::test::pumpMessagesUntil ([&] { return p.isGenerating(); }, 1000);
    base.reset();
    ASSERT_TRUE (plinkton::test::pumpMessagesUntil ([&] { return ! p.isGenerating(); }, 120000));
}
