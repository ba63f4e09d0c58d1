/*
 * Shows the cards of CardStore in a CardListView, a page at a time: the first page of a
 * CardListPages is appended at once, and the rest is handed to the view to append as it is
 * scrolled. Searching builds the same pages filtered by the type or account column, and the prompt
 * texts in the keyword box count as no keyword. Empty results show one of two panels instead of
 * rows. Delete, add and edit are reached by virtual-key codes, double click and the right-click
 * menu, and deleting refills the whole list.
 */
#include "mainwindow/CardList.h"

#include "carddata/Text.h"

#include <utility>

namespace velkora {
namespace {

constexpr int VkDelete = 46;
constexpr int VkInsert = 45;
constexpr int VkReturn = 13;

} // namespace

const std::string& CardList::accountPrompt() { return VK_TEXT("请<输入>密保帐号关键字！"); }
const std::string& CardList::typePrompt() { return VK_TEXT("请<选择>或者<输入>密保类型关键字！"); }

CardList::CardList(CardListView& view, CardStore& store, MessageService& messages, CardEditorOpener& editor)
    : view_(view), store_(store), messages_(messages), editor_(editor)
{
}

void CardList::fillCardList()
{
    view_.clearRows();
    view_.hideNotFoundPanel();
    // Held by unique_ptr so it can be moved into the view when more pages remain.
    auto pages = std::make_unique<CardListPages>(store_);
    std::vector<CardListEntry> cards = pages->next();
    // An empty first page means an empty store, so the search group is disabled as well.
    if (cards.empty()) {
        // The empty-store panel sits a little left of and above the group's centre.
        const Size group = view_.listGroupSize();
        const Size panel = view_.emptyPanelSize();
        // The panel is placed off-centre: group 600x400 with panel 200x100 gives left 300-96=204
        // and top 200-35=165.
        const auto left = static_cast<int>(group.width * 0.5 - panel.width * 0.48);
        const auto top = static_cast<int>(group.height * 0.5 - panel.height * 0.35);
        view_.showEmptyPanel(left, top);
        view_.setSearchGroupEnabled(false);
        return;
    }
    view_.hideEmptyPanel();
    view_.setSearchGroupEnabled(true);
    view_.appendRows(std::move(cards));
    if (!pages->atEnd())
        view_.appendRowsLater(std::move(pages));
}

void CardList::searchCardList()
{
    // Index 0 searches by type; any other index searches by account.
    const SearchColumn column = view_.searchTypeIndex() == 0 ? SearchColumn::Type : SearchColumn::Account;
    const std::string keyword = view_.keywordText();
    // A keyword equal to either prompt text is treated as empty, so the user gets an error instead
    // of a search for the prompt.
    if (keyword.empty() || keyword == accountPrompt() || keyword == typePrompt()) {
        messages_.showMessage(VK_TEXT("请输入[") + view_.searchTypeText() + VK_TEXT("]搜索关键字！"),
                              MessageIcon::Error);
        view_.focusKeyword();
        return;
    }
    view_.clearRows();
    auto pages = std::make_unique<CardListPages>(store_, column, keyword);
    std::vector<CardListEntry> cards = pages->next();
    if (cards.empty()) {
        const Size group = view_.listGroupSize();
        const Size panel = view_.notFoundPanelSize();
        // Centred exactly: group 600x400 with panel 200x100 gives (200, 150).
        view_.showNotFoundPanel(static_cast<int>(group.width * 0.5 - panel.width * 0.5),
                                static_cast<int>(group.height * 0.5 - panel.height * 0.5));
        return;
    }
    view_.hideNotFoundPanel();
    view_.appendRows(std::move(cards));
    if (!pages->atEnd())
        view_.appendRowsLater(std::move(pages));
}

void CardList::searchTypeChosen(int index)
{
    // The box is reset to a plain account box first; type mode (index 0) then swaps in the
    // drop-down of stored types.
    view_.setKeywordPlain(accountPrompt());
    if (index == 0)
        view_.setKeywordList(store_.listTypes(), typePrompt());
}

void CardList::keywordPicked(const std::string& entry)
{
    view_.setKeywordText(entry);
    searchCardList();
}

void CardList::continueSearch()
{
    view_.focusKeyword();
    view_.hideNotFoundPanel();
}

void CardList::showAllCards()
{
    fillCardList();
    view_.hideNotFoundPanel();
}

void CardList::deleteSelectedCard()
{
    const std::optional<CardListEntry> row = view_.selectedRow();
    if (!row)
        return;
    // The "[type]-[account]" label is used in both the question and the confirmation.
    const std::string card = "[" + row->type + "]-[" + row->account + "]";
    if (!messages_.askYesNo(VK_TEXT("是否删除密保卡：") + card + VK_TEXT("？")))
        return;
    // A failed delete returns silently and leaves the list as it is.
    if (!store_.deleteCard(row->id))
        return;
    messages_.showMessage(VK_TEXT("密保卡：") + card + VK_TEXT(" 已经被删除！"), MessageIcon::Information);
    fillCardList();
}

void CardList::openEditorForNewCard()
{
    editor_.openCardEditor(EditorMode::Add, {});
}

void CardList::openEditorForSelectedCard()
{
    const std::optional<CardListEntry> row = view_.selectedRow();
    if (!row)
        return;
    // The editor is keyed by the row's account, not its id.
    editor_.openCardEditor(EditorMode::Edit, row->account);
}

void CardList::keyDown(int virtualKey)
{
    // Separate checks, but any key code matches at most one of them.
    if (virtualKey == VkDelete)
        deleteSelectedCard();
    if (virtualKey == VkInsert)
        openEditorForNewCard();
    if (virtualKey == VkReturn)
        openEditorForSelectedCard();
}

void CardList::doubleClick()
{
    openEditorForSelectedCard();
}

void CardList::rightClick(int x, int y)
{
    // The menu opens 3 pixels right of and below the click.
    view_.popupCardMenu(x + 3, y + 3);
}

} // namespace velkora
