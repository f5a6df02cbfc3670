// The editor window without a screen: the size it opens at, the per-user settings file and its
// timing (real files in temporary folders, the message loop pumped), the console's scale, and the
// console in the editor driving the real processor.

#include "ProcessorFixture.h"

#include "plugin/PluginEditor.h"
#include "storage/FileWorker.h"
#include "support/ImageCompare.h"
#include "support/TestEnvironment.h"
#include "ui/Palette.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <optional>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using plinkton::EditorSize;
using plinkton::restoredEditorSize;
using plinkton::test::FreshUserFolders;
using plinkton::test::HostedProcessor;
using plinkton::test::pumpMessagesFor;
using plinkton::test::pumpMessagesUntil;

namespace
{
const juce::Rectangle<int> wideDisplay { 0, 25, 2560, 1415 };

std::unique_ptr<PlinktonAudioProcessorEditor> openEditor (HostedProcessor& hosted)
{
    auto* editor = dynamic_cast<PlinktonAudioProcessorEditor*> (hosted.processor->createEditor());
    EXPECT_NE (editor, nullptr);
    return std::unique_ptr<PlinktonAudioProcessorEditor> (editor);
}

// The size a window opens at for the processor's width (and a width its settings file holds) on
// the display the tests run on: with no
// X connection there is none, under an X server its user area may cap the width.
EditorSize openingSize (int processorWidth, std::optional<juce::String> stored = std::nullopt)
{
    std::optional<juce::Rectangle<int>> userArea;

    if (const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
        userArea = display->userArea;

    return restoredEditorSize (processorWidth, stored, userArea);
}

void expectOpenedAt (const juce::Component& editor, int processorWidth)
{
    const auto expected = openingSize (processorWidth);
    EXPECT_EQ (editor.getWidth(), expected.width);
    EXPECT_EQ (editor.getHeight(), expected.height);
}

// The window's own settings asking for width 1152, padded with a second value to 102,520 bytes:
// more than the window reads.
juce::String settingsLargerThanTheWindowReads()
{
    const juce::String head = "<PROPERTIES><VALUE name=\"editorWidth\" val=\"1152\"/><VALUE name=\"padding\" val=\"";
    const juce::String tail = "\"/></PROPERTIES>";
    return head + juce::String::repeatedString ("x", 102520 - head.length() - tail.length()) + tail;
}

void setWidth (juce::Component& editor, int width) { editor.setSize (width, static_cast<int> (std::lround (width / 1.5))); }

// A settings file as someone else wrote it: on one line, unlike the file's own layout, so that a
// rewrite shows in its bytes.
void writeSettingsByHand (int width)
{
    const auto file = PlinktonAudioProcessorEditor::settingsFilePath();
    ASSERT_TRUE (file.getParentDirectory().createDirectory());
    ASSERT_TRUE (file.replaceWithText ("<PROPERTIES><VALUE name=\"editorWidth\" val=\"" + juce::String (width)
                                       + "\"/></PROPERTIES>"));
}

// A settings file holding `text`: at the settings file's name, or in a folder of the user's with a
// link to it the user made at the name. Answers the file.
juce::File putSettings (const FreshUserFolders& folders, const juce::String& text, bool linked)
{
    const auto name = PlinktonAudioProcessorEditor::settingsFilePath();
    const auto file = linked ? folders.root.child ("sync/PLINKTON.settings") : name;
    EXPECT_TRUE (name.getParentDirectory().createDirectory());
    EXPECT_TRUE (file.getParentDirectory().createDirectory());
    EXPECT_TRUE (file.replaceWithText (text));
    EXPECT_TRUE (! linked || file.createSymbolicLink (name, false));
    return file;
}

// Nothing of the editor's lands in HOME itself, and no settings file anywhere but in the user's
// PLINKTON folder.
void expectNoStraySettings (const FreshUserFolders& folders)
{
    for (const auto& path : folders.files())
    {
        SCOPED_TRACE (path);
        EXPECT_FALSE (path.startsWith ("home/"));
        EXPECT_FALSE (path.endsWith (".settings") && ! path.startsWith ("data/Quorvane/PLINKTON Lite/"));
    }
}

int storedWidth()
{
    const auto xml = juce::parseXML (PlinktonAudioProcessorEditor::settingsFilePath());

    if (xml == nullptr || ! xml->hasTagName ("PROPERTIES") || xml->getNumChildElements() != 1)
        return -1;

    const auto* value = xml->getChildByName ("VALUE");
    return value != nullptr && value->getStringAttribute ("name") == "editorWidth"
               ? value->getStringAttribute ("val", "-1").getIntValue()
               : -1;
}
} // namespace

TEST (EditorSize, RestoredWidthIsClampedToTheLimitsAndTheDisplay)
{
    const juce::Rectangle<int> smallDisplay { 0, 0, 800, 500 }; // allows min (736, 690) < 768

    struct Case
    {
        const char* name;
        int processorWidth;
        std::optional<juce::String> stored;
        std::optional<juce::Rectangle<int>> userArea;
        EditorSize expected;
    };

    const Case cases[] = {
        { "nothing remembered", 0, std::nullopt, wideDisplay, { 921, 614 } },
        { "processor's 3000 above the display's 1952", 3000, std::nullopt, wideDisplay, { 1952, 1301 } },
        { "file's 3000 above the display's 1952", 0, "3000", wideDisplay, { 1952, 1301 } },
        { "processor's 500", 500, std::nullopt, wideDisplay, { 768, 512 } },
        { "file's 767", 0, "767", wideDisplay, { 768, 512 } },
        { "processor's width wins over the file's", 1200, "1000", wideDisplay, { 1200, 800 } },
        { "file's width when the processor has none", 0, "1000", wideDisplay, { 1000, 667 } },
        { "display too small for the least width", 0, std::nullopt, smallDisplay, { 768, 512 } },
        { "display too small, a larger width remembered", 2000, std::nullopt, smallDisplay, { 768, 512 } },
        { "no display keeps 768", 768, std::nullopt, std::nullopt, { 768, 512 } },
        { "no display keeps 3072", 0, "3072", std::nullopt, { 3072, 2048 } },
        { "no display keeps 2500", 2500, std::nullopt, std::nullopt, { 2500, 1667 } },
        { "no display, above the limit", 5000, std::nullopt, std::nullopt, { 3072, 2048 } },
        { "text that is no number", 0, "abc", wideDisplay, { 768, 512 } },
        { "negative text", 0, "-5", wideDisplay, { 768, 512 } },
        { "negative processor width falls back to the file", -7, "1100", wideDisplay, { 1100, 733 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (restoredEditorSize (c.processorWidth, c.stored, c.userArea), c.expected);
    }
}

// A fresh instance writes nothing when it opens; the first resize lands in the user's PLINKTON
// folder, as the properties class's XML, and nowhere else under HOME.
TEST (PluginEditor, OpeningWritesNothingAndAResizeLandsInTheDataFolder)
{
    FreshUserFolders folders;
    HostedProcessor hosted;
    auto editor = openEditor (hosted);

    EXPECT_EQ (editor->getWidth(), 921);
    EXPECT_EQ (editor->getHeight(), 614);
    pumpMessagesFor (1000);
    EXPECT_FALSE (PlinktonAudioProcessorEditor::settingsFilePath().exists());
    EXPECT_EQ (hosted.session().getEditorWidth(), 0);

    setWidth (*editor, 1200);
    EXPECT_EQ (hosted.session().getEditorWidth(), 1200);
    ASSERT_TRUE (pumpMessagesUntil ([] { return PlinktonAudioProcessorEditor::settingsFilePath().existsAsFile(); }));

    EXPECT_EQ (PlinktonAudioProcessorEditor::settingsFilePath(),
               folders.root.child ("data/Quorvane/PLINKTON Lite/PLINKTON.settings"));
    EXPECT_EQ (storedWidth(), 1200);
    EXPECT_TRUE (folders.files().contains ("data/Quorvane/PLINKTON Lite/PLINKTON.settings"));
    expectNoStraySettings (folders);

    editor.reset();
}

// Dragging the corner through many sizes writes once, 800 ms after the last; a width still waiting
// is written when the window closes.
TEST (PluginEditor, ResizesAreSavedOnce800MsAfterTheLastAndAtClosing)
{
    FreshUserFolders folders;
    HostedProcessor hosted;
    auto editor = openEditor (hosted);
    const auto file = PlinktonAudioProcessorEditor::settingsFilePath();
    auto now = [] { return juce::Time::getMillisecondCounterHiRes(); };
    double beforeLastResize = 0.0;
    bool dragWithoutPause = true;

    for (int step = 0; step < 12; ++step)
    {
        beforeLastResize = now();
        setWidth (*editor, 1000 + 10 * step);
        pumpMessagesFor (100);
        const bool written = file.exists();

        // Steps about 100 ms apart; a loaded machine may stretch one to a pause of 800 ms, after
        // which a write is due, so only a drag without such a pause so far is checked.
        dragWithoutPause = dragWithoutPause && now() - beforeLastResize < 700.0;

        if (dragWithoutPause)
        {
            ASSERT_FALSE (written) << "written during the drag, at step " << step;
        }
    }

    // The last width is written 800 ms after the last resize (a timer of millisecond steps).
    ASSERT_TRUE (pumpMessagesUntil ([&] { return storedWidth() == 1110; }));
    EXPECT_GE (now() - beforeLastResize, 750.0);

    // Closing hands the waiting width to the file worker, which writes it.
    setWidth (*editor, 1300);
    editor.reset();
    plinkton::storage::FileWorker::shared().waitUntilIdle();
    EXPECT_EQ (storedWidth(), 1300);
    EXPECT_EQ (hosted.session().getEditorWidth(), 1300);
}

// The window never writes the settings file itself: a width still waiting when it closes goes to the
// file worker, and lands only once the worker gets to it (here, once the test lets it go on).
TEST (PluginEditor, TheSettingsFileIsWrittenByTheFileWorker)
{
    FreshUserFolders folders;
    HostedProcessor hosted;

    // The task shares the events: once released, the worker still reads `release` on its way out
    // of the wait, after this holder may be gone.
    struct BusyWorker
    {
        struct Events
        {
            juce::WaitableEvent entered, release;
        };

        BusyWorker()
        {
            plinkton::storage::FileWorker::shared().submit (
                [events = events]
                {
                    events->entered.signal();
                    events->release.wait (-1);
                });
            events->entered.wait (-1);
        }

        ~BusyWorker() { events->release.signal(); }

        std::shared_ptr<Events> events = std::make_shared<Events>();
    };

    {
        BusyWorker busy;

        {
            auto editor = openEditor (hosted);
            setWidth (*editor, 1234);
        }

        EXPECT_FALSE (PlinktonAudioProcessorEditor::settingsFilePath().exists());
    }

    plinkton::storage::FileWorker::shared().waitUntilIdle();
    EXPECT_EQ (storedWidth(), 1234);
}

// The file's width opens a new instance; the processor's width, once it has one, wins over the
// file, also when the editor is opened again. A resize to the width the file holds leaves the file
// alone but still reaches the processor.
TEST (PluginEditor, TheProcessorsWidthWinsAndTheFileIsWrittenOnlyWhenItChanges)
{
    FreshUserFolders folders;
    writeSettingsByHand (1000);
    const auto handWritten = PlinktonAudioProcessorEditor::settingsFilePath().loadFileAsString();

    HostedProcessor hosted;
    {
        auto editor = openEditor (hosted);
        EXPECT_EQ (editor->getWidth(), 1000);
        EXPECT_EQ (editor->getHeight(), 667);
        EXPECT_EQ (hosted.session().getEditorWidth(), 0);
    }

    hosted.session().setEditorWidth (1200);
    auto editor = openEditor (hosted);
    expectOpenedAt (*editor, 1200);

    setWidth (*editor, 1000);
    EXPECT_EQ (hosted.session().getEditorWidth(), 1000);
    pumpMessagesFor (1000);
    editor.reset();
    EXPECT_EQ (PlinktonAudioProcessorEditor::settingsFilePath().loadFileAsString(), handWritten);
}

// What stands at the settings file's name and is no regular file (a FIFO, a link the user made to
// one) is neither read nor written: the window opens at once, as without settings, on the host's
// message thread, which an open of a FIFO would block until somebody writes into it. A watcher
// plays that somebody for every open it sees, so that the test goes on either way; it sees one
// whenever a reader holds the FIFO open.
TEST (PluginEditor, ASettingsNameThatIsNoFileIsNeverOpened)
{
    struct Case
    {
        const char* name;
        bool linked; // the name a link to the FIFO, which lies in a folder of the user's
    };

    const Case cases[] = { { "a FIFO at the name", false }, { "a link the user made to a FIFO", true } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        FreshUserFolders folders;
        const auto name = PlinktonAudioProcessorEditor::settingsFilePath();
        const auto fifo = c.linked ? folders.root.child ("pipes/settings") : name;
        ASSERT_TRUE (name.getParentDirectory().createDirectory());
        ASSERT_TRUE (fifo.getParentDirectory().createDirectory());
        ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);

        if (c.linked)
        {
            ASSERT_TRUE (fifo.createSymbolicLink (name, false));
        }

        HostedProcessor hosted;
        std::atomic<bool> opened { false };
        std::atomic<int> opensSeen { 0 };

        // A write end opens without waiting only while a reader has the FIFO open; closed at once,
        // it lets that reader read the end of the file.
        const auto watch = [&]
        {
            while (! opened)
            {
                if (const int fd = ::open (fifo.getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK | O_CLOEXEC); fd >= 0)
                {
                    ++opensSeen;
                    ::close (fd);
                }

                std::this_thread::yield();
            }
        };

        std::thread watcher (watch);
        auto editor = openEditor (hosted);
        opened = true;
        watcher.join();

        EXPECT_EQ (opensSeen.load(), 0) << "the window's opening opened the FIFO";
        expectOpenedAt (*editor, 0);

        setWidth (*editor, 1200);
        editor.reset();
        plinkton::storage::FileWorker::shared().waitUntilIdle();

        struct stat st;
        EXPECT_TRUE (::lstat (fifo.getFullPathName().toRawUTF8(), &st) == 0 && S_ISFIFO (st.st_mode));
        EXPECT_EQ (name.isSymbolicLink(), c.linked);
    }
}

// The window reads its settings on the host's message thread, so it reads a file only up to a
// bound far above its own text (one value): a larger file, whatever it says, opens the window as
// without settings. A link the user made to a settings file elsewhere is read through.
TEST (PluginEditor, TheSettingsAreReadFromASmallFileOnly)
{
    struct Case
    {
        const char* name;
        int paddingBytes;  // of a second value in the file, beside a width of 1000
        bool linked;       // the name a link to the file, which lies in a folder of the user's
        int expectedWidth; // 0: as without settings
    };

    const Case cases[] = { { "a small file", 100, false, 1000 },
                           { "a file above 64 KB", 100 * 1024, false, 0 },
                           { "a link the user made to a small file", 100, true, 1000 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        FreshUserFolders folders;
        putSettings (folders,
                     "<PROPERTIES><VALUE name=\"editorWidth\" val=\"1000\"/><VALUE name=\"padding\" val=\""
                         + juce::String::repeatedString ("x", c.paddingBytes) + "\"/></PROPERTIES>",
                     c.linked);

        HostedProcessor hosted;
        auto editor = openEditor (hosted);

        if (c.expectedWidth == 0)
            expectOpenedAt (*editor, 0);
        else
            EXPECT_EQ (editor->getWidth(), c.expectedWidth);
    }
}

// A settings file that is there but that the window could not read is the user's to keep: the
// window's own XML asking for width 1152, padded with a second value to 102,520 bytes (above the
// 64 KB the window reads), at the name or behind a link the user made there, and a text that is
// no such XML stay as they are through a resize and the window's close, and the width lives in
// the processor; so does the window's XML holding what the window's text of it would lose (a
// comment, an element or attribute of the user's, a name twice), whose width the window takes.
// An empty file is written as a missing one is.
TEST (PluginEditor, ASettingsFileItCouldNotReadIsNeverWrittenOver)
{
    const auto padded = settingsLargerThanTheWindowReads();

    const juce::String commented = "<PROPERTIES><!-- 1152 fits the left screen --><VALUE name=\"editorWidth\" val=\"1000\"/>"
                                   "</PROPERTIES>";
    const juce::String unknown = "<PROPERTIES><VALUE name=\"editorWidth\" val=\"1000\" note=\"mine\"/>"
                                 "<SCREEN left=\"1152\"/><VALUE name=\"editorWidth\" val=\"900\"/></PROPERTIES>";

    struct Case
    {
        const char* name;
        juce::String text;
        bool linked;   // the name a link to the file, which lies in a folder of the user's
        bool written;  // whether the resize writes the file
        int opensWith; // the width the window takes from the file, 0 for none
    };

    const Case cases[] = { { "the window's XML padded to 102,520 bytes", padded, false, false, 0 },
                           { "a link the user made to such a file", padded, true, false, 0 },
                           { "a text that is no XML of the window's", "width = 1152", false, false, 0 },
                           { "the window's XML with a comment of the user's", commented, false, false, 1000 },
                           { "the window's XML with an element, an attribute and a name twice", unknown, false, false, 900 },
                           { "an empty file", {}, false, true, 0 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        FreshUserFolders folders;
        const auto file = putSettings (folders, c.text, c.linked);

        HostedProcessor hosted;
        auto editor = openEditor (hosted);

        if (c.opensWith == 0)
            expectOpenedAt (*editor, 0);
        else
            EXPECT_EQ (editor->getWidth(), openingSize (0, juce::String (c.opensWith)).width);

        setWidth (*editor, 1200);
        editor.reset();
        plinkton::storage::FileWorker::shared().waitUntilIdle();

        EXPECT_EQ (hosted.session().getEditorWidth(), 1200);
        EXPECT_EQ (PlinktonAudioProcessorEditor::settingsFilePath().isSymbolicLink(), c.linked);

        if (c.written)
            EXPECT_EQ (storedWidth(), 1200);
        else
            EXPECT_EQ (file.loadFileAsString(), c.text);
    }
}

// The window reads its settings once, when it opens; what the user or another window puts at the
// name while it is open is what a later resize meets. A file it could not read is left as it is
// (the window's XML padded past 64 KB, a text that is no such XML, at the name or behind a link
// the user made there), and a value the window does not know, added meanwhile, stays beside the
// width it writes.
TEST (PluginEditor, ASettingsFileReplacedWhileTheWindowIsOpenKeepsWhatItHolds)
{
    const auto padded = settingsLargerThanTheWindowReads();
    const juce::String added = "<PROPERTIES><VALUE name=\"editorWidth\" val=\"1000\"/>"
                               "<VALUE name=\"userNote\" val=\"keep me\"/></PROPERTIES>";

    struct Case
    {
        const char* name;
        juce::String text;
        bool linked;   // the name a link to the file, which lies in a folder of the user's
        bool readable; // whether the window may write the file (with the width it has)
    };

    const Case cases[] = { { "the window's XML padded to 102,520 bytes", padded, false, false },
                           { "a link the user made to such a file", padded, true, false },
                           { "a text that is no XML of the window's", "width = 1152", false, false },
                           { "the window's XML with a value of the user's added", added, false, true },
                           { "the same behind a link the user made", added, true, true } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        FreshUserFolders folders;
        writeSettingsByHand (1000);

        HostedProcessor hosted;
        auto editor = openEditor (hosted);
        const auto name = PlinktonAudioProcessorEditor::settingsFilePath();
        ASSERT_TRUE (name.deleteFile());
        const auto file = putSettings (folders, c.text, c.linked);

        setWidth (*editor, 1200);
        editor.reset();
        plinkton::storage::FileWorker::shared().waitUntilIdle();

        EXPECT_EQ (hosted.session().getEditorWidth(), 1200);
        EXPECT_EQ (name.isSymbolicLink(), c.linked);

        if (! c.readable)
        {
            EXPECT_EQ (file.loadFileAsString(), c.text);
            continue;
        }

        const auto xml = juce::parseXML (file);
        ASSERT_NE (xml, nullptr);
        juce::StringPairArray values;

        for (auto* e : xml->getChildWithTagNameIterator ("VALUE"))
            values.set (e->getStringAttribute ("name"), e->getStringAttribute ("val"));

        EXPECT_EQ (values.size(), 2);
        EXPECT_EQ (values["editorWidth"], "1200");
        EXPECT_EQ (values["userNote"], "keep me");
    }
}

// A folder that cannot be made (a file stands in its place) keeps the window working and the width
// in the processor; the settings go nowhere else.
TEST (PluginEditor, AnUnwritableFolderChangesNothingElse)
{
    FreshUserFolders folders;
    const auto blocker = PlinktonAudioProcessorEditor::settingsFilePath().getParentDirectory();
    ASSERT_TRUE (blocker.getParentDirectory().createDirectory());
    ASSERT_TRUE (blocker.replaceWithText ("not a folder"));

    HostedProcessor hosted;
    auto editor = openEditor (hosted);

    setWidth (*editor, 1500);
    EXPECT_EQ (editor->getWidth(), 1500);
    EXPECT_EQ (hosted.session().getEditorWidth(), 1500);
    pumpMessagesFor (1000);
    editor.reset();

    expectNoStraySettings (folders);
    EXPECT_EQ (blocker.loadFileAsString(), "not a folder");

    auto again = openEditor (hosted);
    expectOpenedAt (*again, 1500);
}

// The width the user gave the window travels in the plug-in state: another instance restored from it
// opens at that width, whatever the settings file says.
TEST (PluginEditor, TheWidthTravelsInThePluginState)
{
    FreshUserFolders folders;
    juce::MemoryBlock state;
    {
        HostedProcessor hosted;
        auto editor = openEditor (hosted);
        setWidth (*editor, 1380);
        editor.reset();
        hosted.processor->getStateInformation (state);
    }

    writeSettingsByHand (1000);
    HostedProcessor restored;
    restored.processor->setStateInformation (state.getData(), static_cast<int> (state.getSize()));
    ASSERT_TRUE (pumpMessagesUntil ([&] { return restored.session().getEditorWidth() == 1380; }));

    auto editor = openEditor (restored);
    expectOpenedAt (*editor, 1380);
}

// The console keeps its design size and is scaled as a whole: a window point reaches the console
// at that point divided by the scale, and the widget there.
TEST (PluginEditor, TheConsoleIsScaledToTheWindowWidth)
{
    FreshUserFolders folders;
    HostedProcessor hosted;
    auto editor = openEditor (hosted);
    auto& console = editor->getConsole();
    editor->setVisible (true); // as a host shows it
    ASSERT_EQ (editor->getWidth(), 921);

    const float scale = 921.0f / 1536.0f;
    EXPECT_EQ (console.getBounds(), juce::Rectangle<int> (0, 0, 1536, 1024));
    EXPECT_EQ (console.getTransform(), juce::AffineTransform::scale (scale));

    auto& start = console.insertCoinButton;
    const auto centre = start.getBounds().getCentre().toFloat();
    const auto windowPoint = (centre * scale).roundToInt();
    EXPECT_EQ (editor->getComponentAt (windowPoint), &start);

    const auto inConsole = console.getLocalPoint (editor.get(), windowPoint.toFloat());
    EXPECT_NEAR (inConsole.x, static_cast<float> (windowPoint.x) / scale, 0.01f);
    EXPECT_NEAR (inConsole.y, static_cast<float> (windowPoint.y) / scale, 0.01f);

    setWidth (*editor, 1536);
    EXPECT_TRUE (console.getTransform().isIdentity());
    EXPECT_EQ (console.getBounds(), juce::Rectangle<int> (0, 0, 1536, 1024));
}

// The editor drawn at the design width and at scales below and above it: a repaint of the game
// screen alone (as every frame of the world asks for) gives the pixels of a repaint of the whole
// window, and the shortcuts of those repaints (the scaled console left out of the editor's own
// fill, the shell kept at the device's size, the picture made without alpha over a letterbox
// filled only at its edge) give the pixels of the plain way.
TEST (PluginEditor, RepaintsOfTheScreenGiveThePixelsOfThePlainWholePicture)
{
    FreshUserFolders folders;
    HostedProcessor hosted;
    auto editor = openEditor (hosted);
    auto& console = editor->getConsole();
    auto& screen = console.screen;
    auto& view = screen.worldView;
    editor->setVisible (true);

    // The attract scene, once kit 1's art is decoded: a picture with no alpha to spare.
    ASSERT_TRUE (pumpMessagesUntil (
        [&]
        {
            view.tick();
            return view.attractShown;
        }));

    for (const int width : { 768, 921, 1152, 1536, 2048 })
    {
        SCOPED_TRACE (width);
        setWidth (*editor, width);
        const auto whole = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);

        // The screen's area repainted over a copy, as a window repaints it.
        auto repainted = whole.createCopy();
        const auto area = editor->getLocalArea (&screen, screen.getLocalBounds());
        repainted.clear (area);
        {
            juce::LowLevelGraphicsSoftwareRenderer context (repainted, {}, juce::RectangleList<int> (area));
            juce::Graphics g (context);
            editor->paintEntireComponent (g, true);
        }
        EXPECT_EQ (plinkton::test::firstPixelDifference (repainted, whole), "");

        // The plain way: the editor fills all of itself, the picture keeps its alpha.
        const float scale = static_cast<float> (width) / 1536.0f;
        const auto fit = plinkton::GameScreenComponent::screenFitFor (screen.getWidth(), screen.getHeight(), scale).fit;
        view.pictureCacheStamp = -1;
        const auto& picture = view.pictureFor (fit, view.frame, view.presented, view.pictureCache, view.pictureCacheStamp,
                                               view.frameCounter);
        ASSERT_EQ (picture.getFormat(), juce::Image::ARGB);
        console.setOpaque (false);
        const auto plain = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
        console.setOpaque (true);
        view.pictureCacheStamp = -1;
        EXPECT_EQ (plinkton::test::firstPixelDifference (plain, whole), "");
    }
}

// START in the editor's console makes a loop on the real processor, shows it and plays it; PLAY
// stops it again.
TEST (PluginEditor, StartInTheConsoleMakesALoopAndPlaysIt)
{
    FreshUserFolders folders;
    HostedProcessor hosted;
    auto& session = hosted.session();
    auto editor = openEditor (hosted);
    auto& console = editor->getConsole();
    auto& start = console.insertCoinButton;

    start.onClick();
    EXPECT_EQ (start.label, "LOADING...");
    EXPECT_FALSE (start.enabled);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return session.getCurrentPrint() != nullptr && ! session.isGenerating(); }, 120000));
    ASSERT_TRUE (pumpMessagesUntil ([&] { return console.playButton.label == "STOP"; }));

    EXPECT_EQ (start.label, "START");
    EXPECT_TRUE (start.enabled);
    EXPECT_TRUE (session.isPreviewActive());
    EXPECT_EQ (console.cartridge.arrangement, session.getCurrentArrangement());

    float peak = 0.0f;
    EXPECT_TRUE (hosted.run (200, 512, &peak));
    EXPECT_GT (peak, 0.01f);

    console.playButton.onClick();
    EXPECT_FALSE (session.isPreviewActive());
    ASSERT_TRUE (pumpMessagesUntil ([&] { return console.playButton.label == "PLAY"; }));
}

// A generation whose window closed meanwhile reaches nobody, and the next window shows its loop.
// Once the loop's world shows, a window opened again has it on the screen from its first paint, not
// the flat screen the game screen keeps for the time before it has a picture.
TEST (PluginEditor, WindowsOpenedAgainShowTheLoopMadeMeanwhileAndItsWorldFromTheFirstPaint)
{
    FreshUserFolders folders;
    HostedProcessor hosted;
    auto& session = hosted.session();
    auto editor = openEditor (hosted);

    editor->getConsole().insertCoinButton.onClick();
    ASSERT_TRUE (session.isGenerating());
    editor.reset();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! session.isGenerating(); }, 120000));
    ASSERT_NE (session.getCurrentPrint(), nullptr);

    editor = openEditor (hosted);
    EXPECT_EQ (editor->getConsole().cartridge.arrangement, session.getCurrentArrangement());

    ASSERT_TRUE (pumpMessagesUntil (
        [&]
        {
            auto& view = editor->getConsole().screen.worldView;
            view.tick();
            return view.world != nullptr && view.world == session.getCurrentWorld() && view.worldPrepared;
        },
        120000))
        << "the loop's world never showed";

    editor.reset();
    editor = openEditor (hosted);
    editor->setVisible (true);
    auto& screen = editor->getConsole().screen;
    EXPECT_TRUE (screen.worldView.worldPrepared);

    // The picture below the top bar and above the middle, where the flat screen has its text.
    const auto picture = screen.createComponentSnapshot ({ 24, 40, screen.getWidth() - 48, screen.getHeight() / 2 - 60 });
    int flatPixels = 0;

    for (int y = 0; y < picture.getHeight(); ++y)
        for (int x = 0; x < picture.getWidth(); ++x)
            flatPixels += picture.getPixelAt (x, y) == plinkton::layout::colour::screenBack ? 1 : 0;

    EXPECT_LT (flatPixels, picture.getWidth() * picture.getHeight());
}
