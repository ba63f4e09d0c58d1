/*
 * Builds the main window: search group, card list, query group, menus, tray menu and status bar,
 * with most controls at fixed pixel places. It answers the card list, query panel, typing options,
 * mouse keyboard and frame view calls by setting those controls. User actions go out two ways.
 * connectBehaviour ties controls straight to CardList, QueryPanel and TypingOptions, while
 * connectShell fills the hooks_ functions that menus, links, the clock and the mouse keyboard
 * reach; callHook skips any hook not yet set. Card rows live in CardListModel, which reads further
 * pages as the list scrolls to its end, and the mouse keyboard is built only when first shown.
 */
#include "platform/qt/MainWindow.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QCheckBox>
#include <QFile>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QScrollBar>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>

#include <algorithm>

#include "platform/qt/CardListModel.h"
#include "platform/qt/MainWindowControls.h"
#include "platform/qt/PlainKeys.h"
#include "platform/qt/Placement.h"
#include "platform/qt/QtText.h"

namespace velkora {

namespace {

constexpr const char* SupportContact = "10000";

// Captions here are LineLabel widgets, placed like every other control under a name and a fixed
// rectangle.
LineLabel* label(QWidget* parent, const char* name, const char* text, int left, int top, int width, int height)
{
    return place(new LineLabel(QString::fromUtf8(text), parent), name, left, top, width, height);
}

QFrame* separator(QWidget* parent, const char* name, int left, int top, int width, int height)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return place(line, name, left, top, width, height);
}

QLineEdit* readOnlyBox(QWidget* parent, const char* name, int left, int top, int width, int height)
{
    // A centred box that the program fills and the user can only read and select.
    auto* box = new QLineEdit(parent);
    box->setReadOnly(true);
    box->setAlignment(Qt::AlignCenter);
    // Nothing is typed here; keys pressed in the box must not go to a composition either.
    takePlainKeys(box);
    return place(box, name, left, top, width, height);
}

QAction* action(QMenu* menu, const char* text, const QKeySequence& shortcut = {})
{
    QAction* a = menu->addAction(QString::fromUtf8(text));
    // An empty key sequence leaves the action without a shortcut.
    if (!shortcut.isEmpty())
        a->setShortcut(shortcut);
    return a;
}

} // namespace

MainWindow::MainWindow(const std::string& siteHost, QWidget* parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("MainWindow"));
    // The designed places assume captions of 12 pixels (lines step down by 12).
    QFont designed = font();
    designed.setPixelSize(12);
    setFont(designed);

    auto* client = new QWidget(this);
    client->setObjectName(QStringLiteral("client"));
    setCentralWidget(client);

    const QString linkText = QStringLiteral("Tamrel工作室 ") + toQt(siteHost);
    buildSearchGroup(client);
    buildListGroup(client, linkText);
    buildQueryGroup(client);
    buildMenus();
    buildStatusBar(siteHost);

    // Started only by startAdvanceTimer; its timeouts reach the query panel once connectBehaviour
    // has run.
    advanceTimer_ = new QTimer(this);
    advanceTimer_->setObjectName(QStringLiteral("ttime"));
    clockTimer_ = new QTimer(this);
    clockTimer_->setObjectName(QStringLiteral("时钟1"));
    // The clock ticks every second from construction on. Until connectShell sets clockTick,
    // callHook finds no hook and a tick does nothing.
    connect(clockTimer_, &QTimer::timeout, this, [this] { callHook(hooks_.clockTick); });
    clockTimer_->start(1000);

    // The client area holds every control whatever the heights of the menu and status bars.
    const int height = std::max(DesignedHeight, menuBar()->sizeHint().height() + ClientHeight +
                                                    statusBar()->sizeHint().height());
    // The height is the larger of DesignedHeight and what the bars need around ClientHeight: with
    // a 25-pixel menu bar and a 22-pixel status bar, the window is at least ClientHeight plus 47
    // pixels tall. The window opens at 50,50 and cannot be resized.
    move(50, 50);
    setFixedSize(DesignedWidth, height);
}

MainWindow::~MainWindow() = default;

void MainWindow::buildSearchGroup(QWidget* client)
{
    searchGroup_ = place(new QGroupBox(QStringLiteral("快速搜索"), client), "分组框2", 8, 3, 464, 45);
    label(searchGroup_, "标签1", "类型             内容", 8, 20, 147, 18)->setSpread(true);

    searchType_ = place(new QComboBox(searchGroup_), "搜索类型", 40, 16, 80, 20);
    searchType_->addItems({QStringLiteral("密保类型"), QStringLiteral("密保帐号")});
    // The second entry, the account, is the starting search type, which matches the prompt put in
    // the keyword box.
    searchType_->setCurrentIndex(1);

    keyword_ = place(new KeywordCombo(searchGroup_), "搜索关键字", 157, 15, 230, 20);
    // The keyword box starts in plain mode, holding a prompt as its edit text rather than a list
    // of entries.
    keyword_->setPlain(true);
    keyword_->setEditText(QStringLiteral("请<输入>密保帐号关键字！"));

    searchButton_ = button(searchGroup_, "搜索按钮", "搜 索", 393, 12, 56, 24);
}

void MainWindow::buildListGroup(QWidget* client, const QString& linkText)
{
    listGroup_ = place(new QGroupBox(QStringLiteral("密保列表"), client), "分组框1", 8, 56, 299, 280);

    model_ = new CardListModel(this);
    list_ = place(new CardListWidget(listGroup_), "超级列表框1", 7, 16, 284, 256);
    list_->setModel(model_);
    // Columns start at ColumnWidths (50, 90 and 135 pixels), and the user may drag them wider or
    // narrower.
    for (int column = 0; column < CardListModel::ColumnCount; ++column) {
        list_->header()->setSectionResizeMode(column, QHeaderView::Interactive);
        list_->header()->resizeSection(column, CardListModel::ColumnWidths[column]);
    }
    // The next page of rows is read when the list's last row comes into view (scrolled there by
    // the wheel, the scroll bar or the keys), after the scrolling has been handled.
    QScrollBar* bar = list_->verticalScrollBar();
    const auto atEnd = [this] {
        if (!model_->hasRowsToCome())
            return;
        // A page is fetched only while pages remain and the last row's rectangle overlaps the
        // viewport.
        const QRect last = list_->visualRect(model_->index(model_->rowCount() - 1, 0));
        if (last.isValid() && list_->viewport()->rect().intersects(last))
            model_->fetchRowsToCome();
    };
    // The connection is queued, so the check runs after the scroll has moved the view.
    // rangeChanged also fires after rows are added, so if the new last row is still in view, the
    // next page is read as well, until the view is filled or the pages run out.
    connect(bar, &QScrollBar::valueChanged, this, atEnd, Qt::QueuedConnection);
    connect(bar, &QScrollBar::rangeChanged, this, atEnd, Qt::QueuedConnection);

    // Both panels start left of the group's edge and hidden. showEmptyPanel and showNotFoundPanel
    // later move them to a given place and raise them over the list.
    emptyPanel_ = place(new QFrame(listGroup_), "外形框1", -240, 40, 264, 128);
    emptyPanel_->setFrameShape(QFrame::StyledPanel);
    emptyPanel_->setAutoFillBackground(true);
    label(emptyPanel_, "标签5", "当前数据库中无密保卡！", 21, 16, 232, 24);
    addButton_ = button(emptyPanel_, "添加信息", "立即添加信息", 62, 52, 136, 32);
    separator(emptyPanel_, "外形框2", 13, 95, 240, 3);
    emptyLink_ = place(new LinkLabel(linkText, emptyPanel_), "超级链接框1", 18, 101, 228, 24);
    emptyPanel_->hide();

    notFoundPanel_ = place(new QFrame(listGroup_), "外形框3", -232, 224, 264, 128);
    notFoundPanel_->setFrameShape(QFrame::StyledPanel);
    notFoundPanel_->setAutoFillBackground(true);
    label(notFoundPanel_, "标签6", "未搜索到相关内容密保卡！\n", 38, 17, 209, 18);
    continueButton_ = button(notFoundPanel_, "继续搜索密保卡", "继续搜索密保卡", 14, 52, 109, 32);
    showAllButton_ = button(notFoundPanel_, "显示全部密保卡", "显示全部密保卡", 136, 52, 109, 32);
    separator(notFoundPanel_, "外形框4", 13, 95, 240, 3);
    notFoundLink_ = place(new LinkLabel(linkText, notFoundPanel_), "超级链接框2", 18, 101, 228, 24);
    notFoundPanel_->hide();

    // Both panels' links lead to the openSite hook, like the site menu item.
    connect(emptyLink_, &LinkLabel::clicked, this, [this] { callHook(hooks_.openSite); });
    connect(notFoundLink_, &LinkLabel::clicked, this, [this] { callHook(hooks_.openSite); });
}

void MainWindow::buildQueryGroup(QWidget* client)
{
    queryGroup_ = place(new QGroupBox(QStringLiteral("密保查询-请先选择密保卡"), client), "分组框3", 315, 56, 157, 360);

    // Captions first: the boxes they name lie over them.
    label(queryGroup_, "标签2", "密保帐号\n\n\n\n密保序列号\n\n\n\n密保坐标\n", 3, 16, 138, 232);
    account_ = readOnlyBox(queryGroup_, "密保帐号", 4, 35, 119, 20);
    copyAccount_ = button(queryGroup_, "按钮3", "复制", 124, 34, 30, 20);
    serial_ = readOnlyBox(queryGroup_, "密保序列号", 4, 82, 121, 20);
    copySerial_ = button(queryGroup_, "按钮4", "复制", 124, 80, 30, 20);
    noteLink_ = place(new LinkLabel(QStringLiteral("[注意]坐标值填写须知"), queryGroup_), "超级链接框3", 3, 128, 142, 16);
    label(queryGroup_, "标签3", "一格：\n\n二格：\n\n三格：", 6, 150, 47, 70);

    const char* cellNames[] = {"编辑框4", "编辑框5", "编辑框6"};
    const int cellTops[] = {147, 171, 194};
    for (int i = 0; i < 3; ++i) {
        cells_[static_cast<std::size_t>(i)] = place(new CellEdit(queryGroup_), cellNames[i], 47, cellTops[i], 60, 20);
        // Each cell carries its number, 1 to 3, as the "tag" property, the same numbering that
        // cellBox and the query panel use.
        cells_[static_cast<std::size_t>(i)]->setProperty("tag", i + 1);
    }

    result_ = place(new LineLabel(toQtLines(ResultPlaceholder), queryGroup_), "标签4", 115, 151, 32, 64);
    queryButton_ = button(queryGroup_, "查询密保", "查询密保", 9, 221, 72, 24);
    // Return and Enter pressed on the focused query button are handled in eventFilter.
    queryButton_->installEventFilter(this);
    keyboardLink_ = place(new LinkLabel(QStringLiteral("[鼠标键盘]"), queryGroup_), "鼠标键盘按钮", 85, 226, 65, 17);
    connect(keyboardLink_, &LinkLabel::clicked, this, [this] { callHook(hooks_.openMouseKeyboard); });

    typingPanel_ = place(new QFrame(queryGroup_), "密保查询外形框", 1, 246, 153, 110);
    typingPanel_->setFrameShape(QFrame::StyledPanel);
    fullInput_ = place(new QCheckBox(QStringLiteral("启用全输模式"), typingPanel_), "一键输入选择框", 9, 8, 93, 16);
    fullInput_->setChecked(true);
    speed_ = place(new QComboBox(typingPanel_), "输入速度列表框", 104, 5, 48, 20);
    for (int i = 0; i < TypingOptions::SpeedCount; ++i)
        speed_->addItem(toQt(TypingOptions::speedName(i)));
    // Full input starts ticked, and the speed list starts at index 3, its fourth entry.
    speed_->setCurrentIndex(3);
    label(typingPanel_, "标签7", "Alt+P键：智能热键输入", 9, 28, 142, 16);
    editButton_ = button(typingPanel_, "按钮1", "编辑密保卡", 6, 56, 70, 24);
    deleteButton_ = button(typingPanel_, "按钮5", "删除密保卡", 78, 56, 70, 24);
}

QGroupBox* MainWindow::mouseKeyboard()
{
    // Built on the first request; later calls return the same group.
    if (keyboard_ == nullptr)
        buildMouseKeyboard();
    return keyboard_;
}

void MainWindow::buildMouseKeyboard()
{
    // Built when first opened: its 39 widgets would otherwise add a fifth to the start-up's work.
    // A child of the client area, not of the query group: it is moved over the group when opened.
    keyboard_ = place(new QGroupBox(QStringLiteral("鼠标键盘"), centralWidget()), "鼠标键盘", 0, 0, 158, KeyboardHeight);
    // Hidden until showKeyboard moves it into place.
    keyboard_->hide();

    // Four rows of nine keys: 1-9; 0, A-H; I-Q; R-Z. 重输 and 退格 sit above them on the right.
    constexpr int columns[] = {4, 21, 38, 55, 72, 89, 105, 122, 139};
    constexpr int rows[] = {28, 49, 70, 91};
    // Keys other than backspace and clear fill a nine-column grid by number: key k goes to column
    // (k-1)%9 and row (k-1)/9, so key 10 sits at left 4, top 49, the start of the second row.
    for (int key = 1; key <= MouseKeyboard::KeyCount; ++key) {
        const QString name = QStringLiteral("键%1").arg(key);
        auto* b = new QPushButton(toQt(MouseKeyboard::keyText(key)), keyboard_);
        b->setObjectName(name);
        b->setAutoDefault(false);
        b->setFocusPolicy(Qt::NoFocus); // the coordinate box keeps the focus, as the target
        if (key == MouseKeyboard::BackspaceKey)
            b->setGeometry(110, 9, 41, 18);
        else if (key == MouseKeyboard::ClearKey)
            b->setGeometry(65, 9, 40, 18);
        else
            b->setGeometry(columns[(key - 1) % 9], rows[(key - 1) / 9], 16, 16);
        // Each key passes its own number to the keypadKey hook, if one is set.
        connect(b, &QPushButton::clicked, this, [this, key] {
            if (hooks_.keypadKey)
                hooks_.keypadKey(key);
        });
    }
}

void MainWindow::buildMenus()
{
    QMenuBar* bar = menuBar();

    cardMenu_ = bar->addMenu(QStringLiteral("密保卡操作(&M)"));
    // The card actions are linked to the card list only in connectBehaviour; before that they do
    // nothing.
    readAll_ = action(cardMenu_, "读取全部密保卡(&D)", QKeySequence(Qt::CTRL | Qt::Key_D));
    cardMenu_->addSeparator();
    addCard_ = action(cardMenu_, "添加密保卡(&T)", QKeySequence(Qt::CTRL | Qt::Key_T));
    editCard_ = action(cardMenu_, "编辑密保卡(&F)", QKeySequence(Qt::CTRL | Qt::Key_F));
    deleteCard_ = action(cardMenu_, "删除密保卡(&S)", QKeySequence(Qt::CTRL | Qt::Key_S));

    QMenu* tools = bar->addMenu(QStringLiteral("工具库(&G)"));
    connect(action(tools, "数据库工具", QKeySequence(Qt::Key_F5)), &QAction::triggered, this,
            [this] { callHook(hooks_.openMaintenance); });
    tools->addSeparator();
    connect(action(tools, "Orvandel"), &QAction::triggered, this, [this] { callHook(hooks_.openOrvandel); });

    QMenu* options = bar->addMenu(QStringLiteral("软件设置(&A)"));
    connect(action(options, "登陆密码", QKeySequence(Qt::Key_F4)), &QAction::triggered, this,
            [this] { callHook(hooks_.changeLoginPassword); });
    QMenu* automatic = options->addMenu(QStringLiteral("自动功能"));
    // Both automatic options start ticked. The query panel hears only user triggers, not
    // setChecked calls from the program.
    autoSearch_ = action(automatic, "自动查询");
    autoSearch_->setCheckable(true);
    autoSearch_->setChecked(true);
    autoLine_ = action(automatic, "自动换行");
    autoLine_->setCheckable(true);
    autoLine_->setChecked(true);

    QMenu* help = bar->addMenu(QStringLiteral("帮助(&B)"));
    connect(action(help, "使用说明", QKeySequence(Qt::Key_F1)), &QAction::triggered, this,
            [this] { callHook(hooks_.openHelp); });
    connect(action(help, "意见反馈"), &QAction::triggered, this, [this] { callHook(hooks_.openFeedback); });
    connect(action(help, "官方网站(&W)", QKeySequence(Qt::Key_F3)), &QAction::triggered, this,
            [this] { callHook(hooks_.openSite); });
    help->addSeparator();
    connect(action(help, "关于软件(&Z)", QKeySequence(Qt::Key_F2)), &QAction::triggered, this,
            [this] { callHook(hooks_.openAbout); });

    // The fifth menu never shows in the bar: it is the tray icon's pop-up menu.
    trayMenu_ = new QMenu(QStringLiteral("托盘菜单"), this);
    connect(action(trayMenu_, "显示/隐藏"), &QAction::triggered, this, [this] { callHook(hooks_.trayToggle); });
    topmost_ = action(trayMenu_, "窗口置顶");
    topmost_->setCheckable(true);
    // triggered carries the new tick state; the hook set by connectShell ignores it.
    connect(topmost_, &QAction::triggered, this, [this](bool ticked) {
        if (hooks_.trayTopmost)
            hooks_.trayTopmost(ticked);
    });
    trayMenu_->addSeparator();
    QMenu* trayHelp = trayMenu_->addMenu(QStringLiteral("使用帮助"));
    connect(action(trayHelp, "使用说明"), &QAction::triggered, this, [this] { callHook(hooks_.openHelp); });
    connect(action(trayHelp, "官方网站"), &QAction::triggered, this, [this] { callHook(hooks_.openSite); });
    connect(action(trayHelp, "关于软件"), &QAction::triggered, this, [this] { callHook(hooks_.openAbout); });
    trayMenu_->addSeparator();
    action(trayMenu_, "关闭菜单"); // choosing it only closes the menu
    trayMenu_->addSeparator();
    connect(action(trayMenu_, "退出软件"), &QAction::triggered, this, [this] { callHook(hooks_.exitProgram); });
}

void MainWindow::buildStatusBar(const std::string& siteHost)
{
    QStatusBar* bar = statusBar();
    bar->setObjectName(QStringLiteral("状态条1"));
    bar->setSizeGripEnabled(false);
    // The parts lie side by side at their designed widths, without the status bar's own gaps
    // between its items: the clock needs all of the rest for its longest text with the weekday.
    auto* row = new QWidget(bar);
    row->setObjectName(QStringLiteral("状态条1_parts"));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    const QString texts[] = {QStringLiteral("官方网站:") + toQt(siteHost),
                             QStringLiteral("客服QQ:") + QString::fromLatin1(SupportContact), QString()};
    // A width of 0 marks the clock part. It stretches over what the 160 and 120 pixel parts leave,
    // and its Ignored policy keeps a long clock text from widening the bar.
    const int widths[] = {160, 120, 0};
    for (std::size_t i = 0; i < statusParts_.size(); ++i) {
        auto* part = new StatusPart(texts[i], row);
        part->setObjectName(QStringLiteral("状态条1_%1").arg(i));
        if (widths[i] > 0)
            part->setFixedWidth(widths[i]);
        else
            part->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        // Only the clock part gets a stretch factor, so it alone takes up the leftover width.
        layout->addWidget(part, widths[i] > 0 ? 0 : 1);
        statusParts_[i] = part;
    }
    bar->addWidget(row, 1);
}

void MainWindow::connectBehaviour(CardList& cardList, QueryPanel& queryPanel, TypingOptions& typingOptions)
{
    // A second call would connect every control again and send each action twice; the assertion
    // catches that in debug builds.
    Q_ASSERT(queryPanel_ == nullptr);
    queryPanel_ = &queryPanel;

    // Card list and search
    connect(searchType_, &QComboBox::activated, this, [&cardList](int index) { cardList.searchTypeChosen(index); });
    connect(keyword_, &QComboBox::activated, this,
            [this, &cardList](int index) { cardList.keywordPicked(fromQt(keyword_->itemText(index))); });
    connect(searchButton_, &QPushButton::clicked, this, [&cardList] { cardList.searchCardList(); });
    connect(addButton_, &QPushButton::clicked, this, [&cardList] { cardList.openEditorForNewCard(); });
    connect(continueButton_, &QPushButton::clicked, this, [&cardList] { cardList.continueSearch(); });
    connect(showAllButton_, &QPushButton::clicked, this, [&cardList] { cardList.showAllCards(); });
    connect(list_, &CardListWidget::keyDown, this, [&cardList](int virtualKey) { cardList.keyDown(virtualKey); });
    connect(list_, &CardListWidget::doubleClickedAnywhere, this, [&cardList] { cardList.doubleClick(); });
    connect(list_, &CardListWidget::rightClicked, this,
            [&cardList](const QPoint& pos) { cardList.rightClick(pos.x(), pos.y()); });
    connect(readAll_, &QAction::triggered, this, [&cardList] { cardList.fillCardList(); });
    connect(addCard_, &QAction::triggered, this, [&cardList] { cardList.openEditorForNewCard(); });
    connect(editCard_, &QAction::triggered, this, [&cardList] { cardList.openEditorForSelectedCard(); });
    connect(deleteCard_, &QAction::triggered, this, [&cardList] { cardList.deleteSelectedCard(); });
    connect(editButton_, &QPushButton::clicked, this, [&cardList] { cardList.openEditorForSelectedCard(); });
    connect(deleteButton_, &QPushButton::clicked, this, [&cardList] { cardList.deleteSelectedCard(); });

    // A row the user focuses or selects loads its card, once the key or click is handled.
    connect(list_, &CardListWidget::rowChosen, this, [this, &queryPanel] { queryPanel.loadSelectedCard(selectedRow()); });

    // Query panel
    for (int cell = 1; cell <= 3; ++cell) {
        CellEdit* box = cellBox(cell);
        // textChanged also fires when the program sets a cell through setCellText, so the query
        // panel hears those changes too.
        connect(box, &QLineEdit::textChanged, this, [&queryPanel, cell] { queryPanel.cellChanged(cell); });
        connect(box, &CellEdit::focused, this, [&queryPanel, cell] { queryPanel.cellFocused(cell); });
        // Return in any of the three cells runs the query, just as the button does.
        connect(box, &QLineEdit::returnPressed, this, [&queryPanel] { queryPanel.runQueryButton(); });
    }
    connect(queryButton_, &QPushButton::clicked, this, [&queryPanel] { queryPanel.runQueryButton(); });
    connect(advanceTimer_, &QTimer::timeout, this, [&queryPanel] { queryPanel.advanceTimerFired(); });
    connect(copyAccount_, &QPushButton::clicked, this, [&queryPanel] { queryPanel.copyAccount(); });
    connect(copySerial_, &QPushButton::clicked, this, [&queryPanel] { queryPanel.copySerial(); });
    connect(noteLink_, &LinkLabel::clicked, this, [&queryPanel] { queryPanel.showCoordinateNote(); });
    connect(autoSearch_, &QAction::triggered, this, [&queryPanel] { queryPanel.toggleAutoSearch(); });
    connect(autoLine_, &QAction::triggered, this, [&queryPanel] { queryPanel.toggleAutoLine(); });

    // Typing options
    connect(fullInput_, &QCheckBox::clicked, this,
            [&typingOptions](bool ticked) { typingOptions.fullInputClicked(ticked); });
    connect(speed_, &QComboBox::activated, this, [&typingOptions](int index) { typingOptions.speedPicked(index); });
}

void MainWindow::connectShell(WindowShell& shell, MouseKeyboard& keyboard)
{
    // Each assignment replaces any hook set before. Menus, links, the clock and the keys do
    // nothing until this call fills the hooks.
    hooks_.keypadKey = [&keyboard](int key) { keyboard.keyClicked(key); };
    hooks_.openMouseKeyboard = [&keyboard] { keyboard.linkClicked(); };

    hooks_.openHelp = [&shell] { shell.openHelpFile(); };
    hooks_.openSite = [&shell] { shell.openSite(); };
    hooks_.openFeedback = [&shell] { shell.openFeedback(); };
    hooks_.openOrvandel = [&shell] { shell.openOrvandel(); };
    hooks_.openAbout = [&shell] { shell.openAboutWindow(); };
    // The menu item has ticked itself already; the shell flips its own state and sets the tick to it.
    hooks_.trayTopmost = [&shell](bool) { shell.toggleTopmost(); };
    hooks_.exitProgram = [&shell] { shell.exitProgram(); };
    hooks_.clockTick = [&shell] { shell.clockTick(); };
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    // Only key presses on the query button are handled, and only after connectBehaviour has
    // supplied a panel.
    if (watched == queryButton_ && event->type() == QEvent::KeyPress && queryPanel_ != nullptr) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            queryPanel_->runQueryButton();
            // The key is consumed here, so the button does not handle it as well.
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::callHook(const std::function<void()>& hook) const
{
    if (hook)
        hook();
}

CellEdit* MainWindow::cellBox(int cell) const
{
    // Numbers outside 1 to 3 are clamped: 0 gives the first cell and 5 gives the third.
    return cells_[static_cast<std::size_t>(std::clamp(cell, 1, 3) - 1)];
}

bool MainWindow::topmostTicked() const
{
    return topmost_->isChecked();
}

void MainWindow::setAlwaysOnTop(bool onTop)
{
    // Visibility is read before the flag changes, because changing the flags hides the window.
    const bool visible = isVisible();
    setWindowFlag(Qt::WindowStaysOnTopHint, onTop);
    if (visible)
        show(); // changing the flags hides the window
}

void MainWindow::setClockText(const std::string& text)
{
    statusParts_[2]->setText(toQt(text));
}

void MainWindow::setTopmostTicked(bool ticked)
{
    topmost_->setChecked(ticked); // only triggered() reaches the behaviour
}

void MainWindow::closeMainWindow()
{
    close();
    // A hidden window (in the tray) closes without ending the event loop by itself.
    QCoreApplication::quit();
}

QString MainWindow::statusText(int part) const
{
    // Out-of-range parts are clamped: -1 reads the site part and 7 reads the clock.
    return statusParts_[static_cast<std::size_t>(std::clamp(part, 0, 2))]->text();
}

// CardListView

void MainWindow::clearRows()
{
    model_->clear();
}

void MainWindow::appendRows(std::vector<CardListEntry> rows)
{
    model_->append(std::move(rows));
}

void MainWindow::appendRowsLater(std::unique_ptr<CardListPages> pages)
{
    model_->setRowsToCome(std::move(pages));
}

std::optional<CardListEntry> MainWindow::selectedRow() const
{
    const QModelIndexList rows = list_->selectionModel()->selectedRows();
    if (rows.isEmpty())
        return std::nullopt;
    // Only the first selected row counts. Its entry is returned by value, apart from the model.
    return model_->entry(rows.first().row());
}

Size MainWindow::listGroupSize() const
{
    return {listGroup_->width(), listGroup_->height()};
}

Size MainWindow::emptyPanelSize() const
{
    return {emptyPanel_->width(), emptyPanel_->height()};
}

Size MainWindow::notFoundPanelSize() const
{
    return {notFoundPanel_->width(), notFoundPanel_->height()};
}

void MainWindow::showEmptyPanel(int left, int top)
{
    emptyPanel_->move(left, top);
    // Raised so the panel lies over the list rows beneath it.
    emptyPanel_->raise();
    emptyPanel_->show();
}

void MainWindow::hideEmptyPanel()
{
    emptyPanel_->hide();
}

void MainWindow::showNotFoundPanel(int left, int top)
{
    notFoundPanel_->move(left, top);
    notFoundPanel_->raise();
    notFoundPanel_->show();
}

void MainWindow::hideNotFoundPanel()
{
    notFoundPanel_->hide();
}

void MainWindow::setSearchGroupEnabled(bool enabled)
{
    searchGroup_->setEnabled(enabled);
}

int MainWindow::searchTypeIndex() const
{
    return searchType_->currentIndex();
}

std::string MainWindow::searchTypeText() const
{
    return fromQt(searchType_->currentText());
}

std::string MainWindow::keywordText() const
{
    return fromQt(keyword_->currentText());
}

void MainWindow::setKeywordPlain(const std::string& prompt)
{
    // The old entries are removed before the box turns plain, so none of them can be picked again.
    keyword_->clear();
    keyword_->setPlain(true);
    keyword_->setEditText(toQt(prompt));
}

void MainWindow::setKeywordList(const std::vector<std::string>& entries, const std::string& prompt)
{
    keyword_->clear();
    keyword_->setPlain(false);
    QStringList items;
    items.reserve(static_cast<qsizetype>(entries.size()));
    for (const std::string& entry : entries)
        items.append(toQt(entry));
    keyword_->addItems(items);
    // No entry is current, so the prompt stays as the edit text until the user picks one.
    keyword_->setCurrentIndex(-1);
    keyword_->setEditText(toQt(prompt));
}

void MainWindow::setKeywordText(const std::string& text)
{
    keyword_->setEditText(toQt(text));
}

void MainWindow::focusKeyword()
{
    keyword_->setFocus(Qt::OtherFocusReason);
}

void MainWindow::popupCardMenu(int x, int y)
{
    // The point is taken in screen coordinates, as QMenu::popup expects.
    cardMenu_->popup(QPoint(x, y));
}

// QueryPanelView

void MainWindow::setQueryGroupEnabled(bool enabled)
{
    queryGroup_->setEnabled(enabled);
}

void MainWindow::setQueryGroupCaption(const std::string& caption)
{
    queryGroup_->setTitle(toQt(caption));
}

void MainWindow::setAccountText(const std::string& text)
{
    account_->setText(toQt(text));
    account_->setCursorPosition(0); // a long account shows its start, not its end
}

std::string MainWindow::accountText() const
{
    return fromQt(account_->text());
}

void MainWindow::setSerialText(const std::string& text)
{
    serial_->setText(toQt(text));
    serial_->setCursorPosition(0);
}

std::string MainWindow::serialText() const
{
    return fromQt(serial_->text());
}

std::string MainWindow::cellText(int cell) const
{
    return fromQt(cellBox(cell)->text());
}

void MainWindow::setCellText(int cell, const std::string& text)
{
    // Uses setText, so the cell's textChanged signal reaches the query panel's cellChanged.
    cellBox(cell)->setText(toQt(text));
}

void MainWindow::focusCell(int cell)
{
    cellBox(cell)->setFocus(Qt::OtherFocusReason);
}

void MainWindow::focusQueryButton()
{
    queryButton_->setFocus(Qt::OtherFocusReason);
}

void MainWindow::setQueryButtonCaption(const std::string& caption)
{
    queryButton_->setText(toQt(caption));
}

void MainWindow::setResultText(const std::string& text)
{
    // The result text goes through toQtLines, like the caption it starts with.
    result_->setText(toQtLines(text));
}

void MainWindow::startAdvanceTimer(int milliseconds)
{
    advanceTimer_->start(milliseconds);
}

void MainWindow::stopAdvanceTimer()
{
    advanceTimer_->stop();
}

void MainWindow::setAutoSearchTicked(bool ticked)
{
    autoSearch_->setChecked(ticked); // only triggered() reaches the behaviour
}

void MainWindow::setAutoLineTicked(bool ticked)
{
    autoLine_->setChecked(ticked);
}

// TypingOptionsView

void MainWindow::setFullInputTicked(bool ticked)
{
    fullInput_->setChecked(ticked); // only clicked() reaches the behaviour
}

void MainWindow::setSpeedIndex(int index)
{
    // An index outside the list, such as 7 with 6 speeds, selects no entry.
    speed_->setCurrentIndex(index >= 0 && index < speed_->count() ? index : -1);
}

// MouseKeyboardView

Rect MainWindow::queryGroupRect() const
{
    // Given in client-area coordinates. The keyboard group is also a child of the central widget,
    // so showKeyboard can place it with these numbers directly.
    const QRect g = queryGroup_->geometry();
    return {g.x(), g.y(), g.width(), g.height()};
}

int MainWindow::keyboardHeight() const
{
    // Before the keyboard is built, this gives KeyboardHeight, the height the keyboard is built
    // with, so the answer never needs the keyboard to exist.
    return keyboard_ != nullptr ? keyboard_->height() : KeyboardHeight;
}

void MainWindow::showKeyboard(int left, int top)
{
    // The first showing builds the keyboard.
    QGroupBox* keyboard = mouseKeyboard();
    keyboard->move(left, top);
    keyboard->raise();
    keyboard->show();
}

void MainWindow::hideKeyboard()
{
    // A keyboard that was never built has nothing to hide, and it is not built here.
    if (keyboard_ != nullptr)
        keyboard_->hide();
}

void MainWindow::setTypingPanelVisible(bool visible)
{
    typingPanel_->setVisible(visible);
}

void MainWindow::setKeyboardLinkText(const std::string& text)
{
    keyboardLink_->setText(toQt(text));
}

// MainFrame

void MainWindow::setCaption(const std::string& caption)
{
    setWindowTitle(toQt(caption));
}

void MainWindow::setWidth(int width)
{
    // Only the width is fixed here; the height set at construction stays.
    setFixedWidth(width);
}

void MainWindow::attachSkin(const std::string& styleSheetPath)
{
    QFile file(QFile::decodeName(QByteArray::fromStdString(styleSheetPath)));
    // An unreadable file or a failed read leaves the current style sheet in place.
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QByteArray sheet = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return;
    applySkin(sheet.toStdString());
}

void applySkin(std::string_view sheet)
{
    // Setting a style sheet polishes every widget again: the same sheet twice costs that for nothing.
    const QString text = QString::fromUtf8(sheet.data(), static_cast<qsizetype>(sheet.size()));
    // The sheet is set on the whole application, not only on the main window.
    if (qApp->styleSheet() != text)
        qApp->setStyleSheet(text);
}

} // namespace velkora
