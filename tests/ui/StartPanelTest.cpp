// The panel the editor window shows for now: what it shows and what its buttons do, on the real
// processor, headless with the message loop pumped.

#include "plugin/PluginEditor.h"
#include "plugin/ProcessorFixture.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

using plinkton::test::HostedProcessor;
using plinkton::test::testPrint;

TEST (StartPanel, ShowsTheCurrentPrintAndSwitchesThePreview)
{
    HostedProcessor hosted;
    auto& p = hosted.session();
    std::unique_ptr<juce::AudioProcessorEditor> base (hosted.processor->createEditor());
    auto* editor = dynamic_cast<PlinktonAudioProcessorEditor*> (base.get());
    ASSERT_NE (editor, nullptr);
    auto& panel = editor->getConsole();

    EXPECT_EQ (panel.getStatusText(), "PRESS START");
    EXPECT_EQ (panel.getStartButton().getButtonText(), "START");

    auto* preview = &panel.getPreviewButton();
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
    ASSERT_TRUE (plinkton::test::pumpMessagesUntil ([&] { return panel.getStatusText() != "PRESS START"; }));
    EXPECT_EQ (panel.getStatusText(), "PRINT #000042  CASTLE RUN  C# MAJOR");

    base.reset();
    plinkton::test::pumpMessagesFor (50); // nothing left behind that calls into the gone editor
}

// START from the panel: it reads "LOADING..." while the loop is made, then shows the new print.
TEST (StartPanel, StartGeneratesAndShowsTheNewPrint)
{
    plinkton::test::FreshUserFolders folders;
    HostedProcessor hosted;
    auto& p = hosted.session();
    std::unique_ptr<juce::AudioProcessorEditor> base (hosted.processor->createEditor());
    auto* editor = dynamic_cast<PlinktonAudioProcessorEditor*> (base.get());
    ASSERT_NE (editor, nullptr);
    auto& panel = editor->getConsole();

    auto* start = &panel.getStartButton();
    start->triggerClick();
    ASSERT_TRUE (plinkton::test::pumpMessagesUntil ([&] { return p.isGenerating() || p.getCurrentPrint() != nullptr; }));

    if (p.isGenerating())
    {
        EXPECT_EQ (panel.getStartButton().getButtonText(), "LOADING...");
        EXPECT_FALSE (start->isEnabled());
    }

    ASSERT_TRUE (plinkton::test::pumpMessagesUntil ([&] { return p.getCurrentPrint() != nullptr && ! p.isGenerating(); }, 120000));
    plinkton::test::pumpMessagesFor (50);

    const auto* print = p.getCurrentPrint();
    EXPECT_EQ (panel.getStatusText(), "PRINT #000001  " + print->styleName.toUpperCase() + "  A MINOR");
    EXPECT_EQ (panel.getStartButton().getButtonText(), "START");
    EXPECT_TRUE (start->isEnabled());

    // A generation whose window has closed in the meantime reaches nobody.
    start->triggerClick();
    plinkton::test::pumpMessagesUntil ([&] { return p.isGenerating(); }, 1000);
    base.reset();
    ASSERT_TRUE (plinkton::test::pumpMessagesUntil ([&] { return ! p.isGenerating(); }, 120000));
}
