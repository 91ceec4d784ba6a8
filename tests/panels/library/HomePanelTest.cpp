#include "panels/library/HomePanel.h"
#include "PanelLibraryFixture.h"

/** The Home panel on a real window over a library with Orvex/Multitrack Songs/{Set/Gamma, Alpha}
    and Orvex/Playlists/List. */
class HomePanelTest : public PanelLibraryFixture
{
protected:
    void SetUp() override
    {
        PanelLibraryFixture::SetUp();
        gammaFile = writeSong (songs.getChildFile ("Set"), "Gamma", {})->projectFile;
        alpha = writeSong (songs, "Alpha", {});
        writePlaylist ("List", { alpha.get() });
    }

    void destroyPanels() override { panel = nullptr; }

    /** A new panel, as at a start of the program: built before the library has been scanned. */
    void startPanel()
    {
        host.removeAllChildren();
        panel = nullptr;
        if (collection != nullptr)
            collection->shutdown();
        collection = std::make_unique<AllProjectCollection>();
        context.projects = collection.get();
        panel = std::make_unique<HomePanel> (context);
        panel->setBounds (host.getLocalBounds());
        host.addAndMakeVisible (*panel);
        scan();
    }

    ProjectExplorerBaseItem& row (const juce::File& file)
    {
        auto* item = panel->getExplorer().findItem (file);
        EXPECT_NE (item, nullptr) << file.getFullPathName();
        return *item;
    }

    juce::File gammaFile;
    std::unique_ptr<SongProject> alpha;
    AppContext context;
    std::unique_ptr<HomePanel> panel;
};

TEST_F (HomePanelTest, ExplorerAndDetailsSideBySideWithTheSplitterBetween)
{
    startPanel();
    auto& explorer = panel->getExplorer();
    auto& inspector = panel->getInspector();
    auto& splitter = panel->getSplitter();
    EXPECT_EQ (splitter.getWidth(), HomePanel::splitterWidth);
    EXPECT_LT (explorer.getRight(), splitter.getX() + 1);
    EXPECT_GT (inspector.getX(), splitter.getRight() - 1);
    // Two groups of equal width at first.
    EXPECT_NEAR (splitter.getX(), panel->getWidth() - splitter.getRight(), 1);

    auto& refresh = panel->getRefreshButton();
    EXPECT_EQ (refresh.getBounds().getWidth(), 16);
    EXPECT_EQ (refresh.getBounds().getHeight(), 16);
    EXPECT_LT (refresh.getRight(), splitter.getX());
}

TEST_F (HomePanelTest, TheRefreshIconIsACircleOpenAtTheTopRight)
{
    const auto icon = HomePanel::createRefreshIcon (32, juce::Colours::white);
    auto opaque = [&icon] (int x, int y) { return icon.getPixelAt (x, y).getAlpha() > 128; };
    // The ring: left, bottom and top-left are drawn; the middle and the corners are not.
    EXPECT_TRUE (opaque (6, 16));
    EXPECT_TRUE (opaque (16, 26));
    EXPECT_FALSE (opaque (16, 16));
    EXPECT_FALSE (opaque (0, 31));
    EXPECT_FALSE (opaque (31, 31));
}

TEST_F (HomePanelTest, TheSplitterIsPlacedWhereItWasLeft)
{
    Settings::setHomePanelSplitterPosition (0.3);
    startPanel();
    const auto available = panel->getWidth() - HomePanel::splitterWidth;
    EXPECT_NEAR (panel->getSplitter().getX(), available * 0.3, 2);

    SHOW_WINDOW_OR_SKIP();
    auto& splitter = panel->getSplitter();
    const auto grip = splitter.getLocalBounds().getCentre();
    drag (splitter, grip, *panel, { (int) (available * 0.6) + 5, grip.y });
    EXPECT_NEAR (panel->getSplitter().getX(), available * 0.6, 3);
    EXPECT_NEAR (Settings::getHomePanelSplitterPosition(), 0.6, 0.01);

    // Nonsense in the settings file leaves the groups of equal width.
    Settings::getUserSettings().setValue ("HomePanelSplitterPosition", "-7");
    EXPECT_DOUBLE_EQ (Settings::getHomePanelSplitterPosition(), 0.5);
}

TEST_F (HomePanelTest, ClosedFoldersStayClosedAfterARescanAndAtTheNextStart)
{
    startPanel();
    const auto set = songs.getChildFile ("Set");
    ASSERT_TRUE (row (set).isOpen());
    row (set).setOpen (false);
    row (playlists).setOpen (false);
    ASSERT_NE (Settings::getHomePanelExplorerOpenness(), nullptr);

    // A rescan that rebuilds the rows keeps them closed.
    writeSong (songs, "Beta", {});
    scan();
    EXPECT_FALSE (row (set).isOpen());
    EXPECT_FALSE (row (playlists).isOpen());
    EXPECT_TRUE (row (songs).isOpen());

    // The next start: a new panel, rows made only once the scan has ended.
    startPanel();
    EXPECT_FALSE (row (set).isOpen());
    EXPECT_FALSE (row (playlists).isOpen());
    EXPECT_TRUE (row (songs).isOpen());

    // Opened again, and so it is at the start after that.
    row (set).setOpen (true);
    startPanel();
    EXPECT_TRUE (row (set).isOpen());
    EXPECT_FALSE (row (playlists).isOpen());
}

TEST_F (HomePanelTest, TheSelectedSongIsDescribedBesideTheTree)
{
    startPanel();
    row (gammaFile).setSelected (true, true);
    MessagePump::pump (30);
    const auto texts = panel->getInspector().getContainer().getTexts();
    EXPECT_TRUE (texts.contains ("Tracks:")) << texts.joinIntoString ("\n");
    EXPECT_TRUE (texts.contains ("Orvex multitrack Song")) << texts.joinIntoString ("\n");
}
