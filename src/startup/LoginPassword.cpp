#include "startup/LoginPassword.h"

#include <cstdlib>
#include <optional>

#include "carddata/CardSealing.h"
#include "carddata/Text.h"
#include "mainwindow/Services.h"
#include "startup/PasswordRecord.h"

namespace velkora {
namespace {

// The number in the login caption: 0 to 32767, drawn afresh for every prompt from a generator
// seeded with the tick count. It means nothing else.
int captionNumber(std::uint32_t tick)
{
    std::srand(tick);
    return std::rand() % 32768;
}

// 32 hexadecimal digits, in small letters only or in either case.
bool isThirtyTwoHexDigits(std::string_view stored, bool capitalsToo)
{
    if (stored.size() != 32)
        return false;
    for (const char c : stored)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (capitalsToo && c >= 'A' && c <= 'F')))
            return false;
    return true;
}

// The older digest form in either case. One in upper case is no damage, it simply never matches,
// since digests are compared exactly.
bool isDigestForm(std::string_view stored)
{
    return isThirtyTwoHexDigits(stored, true);
}

} // namespace

std::string_view withoutLineBreak(std::string_view text)
{
    if (text.ends_with("\r\n"))
        text.remove_suffix(2);
    else if (text.ends_with('\n'))
        text.remove_suffix(1);
    return text;
}

bool isLegacyDigest(std::string_view stored)
{
    return isThirtyTwoHexDigits(stored, false);
}

std::string withoutSpaces(std::string_view typed)
{
    std::string kept;
    kept.reserve(typed.size());
    for (std::size_t pos = 0; pos < typed.size();) {
        const std::size_t length = gbCharLength(typed, pos);
        const std::string_view character = typed.substr(pos, length);
        if (character != " " && character != "\xA1\xA1")
            kept.append(character);
        pos += length;
    }
    return kept;
}

LoginPassword::LoginPassword(PasswordRecord& record, PasswordHasher& hasher, InputBox& input,
                             MessageService& messages, std::function<std::uint32_t()> tickCount, CardKeys* keys)
    : record_(record), hasher_(hasher), input_(input), messages_(messages), tickCount_(std::move(tickCount)),
      keys_(keys)
{
}

bool LoginPassword::matches(std::string_view stored, std::string_view typed)
{
    if (stored.empty())
        return false;
    // The older form is compared exactly: a digest in upper case never matches.
    if (isLegacyDigest(stored))
        return hasher_.md5Hex(typed) == stored;
    return hasher_.verifyHash(stored, typed);
}

std::optional<std::string> LoginPassword::readStored()
{
    const PasswordRecordText record = record_.read();
    if (record.status == PasswordRecordText::Status::Unreadable) {
        showUnreadable(VK_TEXT("请检查该文件及其所在文件夹的权限。"));
        return std::nullopt;
    }
    if (record.status == PasswordRecordText::Status::Absent)
        return std::string();
    const std::string_view stored = withoutLineBreak(record.text);
    // Anything else would be asked for again and again without any password ever matching.
    if (!stored.empty() && !isDigestForm(stored) && !hasher_.isHash(stored)) {
        showUnreadable(VK_TEXT("该文件的内容已损坏，无法识别。"));
        return std::nullopt;
    }
    return std::string(stored);
}

bool LoginPassword::checkLoginPassword()
{
    for (;;) {
        const std::optional<std::string> first = readStored();
        if (!first)
            return false;
        // Sealed cards ask for the password that opens them, whatever the record says.
        const bool sealed = keys_ != nullptr && keys_->cardsSealed();
        if (!sealed && first->empty())
            return true;

        const std::string caption = VK_TEXT("Velkora登陆验证系统-") + std::to_string(captionNumber(tickCount_()));
        const std::optional<std::string> typed = input_.askText(caption, VK_TEXT("请输入您的登陆密码！"), true);
        if (!typed)
            return false;

        if (sealed) {
            if (keys_->unlock(*typed)) {
                // The record follows the database: it is put back when it was lost, or brought up
                // to date after a change that a crash cut short.
                const std::string kept = keys_->keptRecord();
                const PasswordRecordText now = record_.read();
                if (!kept.empty() && now.status != PasswordRecordText::Status::Unreadable &&
                    (now.status == PasswordRecordText::Status::Absent || withoutLineBreak(now.text) != kept))
                    (void)record_.write(kept);
                return true;
            }
            messages_.showMessage(VK_TEXT("密码错误，请重输！"), MessageIcon::Error);
            continue;
        }

        const std::optional<std::string> stored = readStored();
        if (!stored)
            return false;
        if (matches(*stored, *typed)) {
            // The older unsalted form is replaced now that the password is known. Should the
            // write fail, the old record stays and still works.
            std::string current = *stored;
            if (isLegacyDigest(*stored)) {
                const std::string hashed = hasher_.hashPassword(*typed);
                if (!hashed.empty()) {
                    (void)record_.write(hashed);
                    current = hashed;
                }
            }
            // A password is set but the cards are in the keyless form (an older database, a
            // copied one): they are sealed under it as the store opens, without a word. The
            // unsalted form never goes into the database.
            if (keys_ != nullptr && !isLegacyDigest(current))
                (void)keys_->sealWhenOpened(*typed, current);
            return true;
        }
        messages_.showMessage(VK_TEXT("密码错误，请重输！"), MessageIcon::Error);
    }
}

void LoginPassword::changeLoginPassword()
{
    bool warned = false;
    for (;;) {
        const std::optional<std::string> current = readStored();
        if (!current)
            return;
        const bool sealed = keys_ != nullptr && keys_->cardsSealed();
        if (sealed || !current->empty()) {
            const std::optional<std::string> old =
                input_.askText(VK_TEXT("设置密码-旧密码验证"), VK_TEXT("请输入您的旧密码。"), true);
            if (!old)
                return;
            bool right = false;
            if (sealed) {
                right = keys_->unlock(*old);
            } else {
                const std::optional<std::string> again = readStored();
                if (!again)
                    return;
                right = matches(*again, *old);
            }
            if (!right) {
                messages_.showMessage(VK_TEXT("密码错误！"), MessageIcon::Error);
                continue;
            }
        } else if (keys_ != nullptr && !warned) {
            // Before a password is first set: what it does to the cards, once per command.
            warned = true;
            if (!messages_.askYesNo(VK_TEXT("设置登陆密码后，所有密保卡都将用这个密码加密保存。\r\n"
                                            "密码一旦忘记将无法找回，密保卡也无法再打开！\r\n\r\n是否继续？")))
                return;
        }

        const std::optional<std::string> first = input_.askText(
            VK_TEXT("设置密码-新密码创建"), VK_TEXT("请输入您的新密码。（输入空格将取消密码！）"), true);
        if (!first)
            return;
        const std::string firstKept = withoutSpaces(*first);
        if (firstKept.empty()) {
            if (const Stored stored = storeNewPassword({}, {}); stored != Stored::Done) {
                showNotStored(stored);
                return;
            }
            messages_.showMessage(VK_TEXT("取消密码保护！"), MessageIcon::Information);
            return;
        }

        const std::optional<std::string> second =
            input_.askText(VK_TEXT("设置密码-新密码验证"), VK_TEXT("请输入您的新密码（二次验证）。"), true);
        if (!second)
            return;
        if (withoutSpaces(*second) != firstKept) {
            messages_.showMessage(VK_TEXT("两次输入不一样，请重新设置!"), MessageIcon::Error);
            continue;
        }

        // The first entry is stored exactly as typed, spaces included.
        const std::string hashed = hasher_.hashPassword(*first);
        const Stored stored = hashed.empty() ? Stored::RecordFailed : storeNewPassword(*first, hashed);
        if (stored != Stored::Done) {
            showNotStored(stored);
            return;
        }
        messages_.showMessage(VK_TEXT("密码修改完毕！"), MessageIcon::Information);
        return;
    }
}

LoginPassword::Stored LoginPassword::storeNewPassword(const std::string& typed, const std::string& hashed)
{
    const bool removing = typed.empty();
    bool recordTried = false, recordWritten = false;
    const auto writeRecord = [&] {
        recordTried = true;
        recordWritten = removing ? record_.remove() : record_.write(hashed);
        return recordWritten;
    };
    if (keys_ == nullptr)
        return writeRecord() ? Stored::Done : Stored::RecordFailed;

    // The record is written inside the cards' transaction, just before it is committed: should
    // the commit fail, the record is put back as it was. Should the process die in between, the
    // database (still as before) has the last word at the next login.
    const PasswordRecordText before = record_.read();
    bool done = false;
    if (keys_->cardsSealed())
        done = removing ? keys_->removePassword(writeRecord) : keys_->changePassword(typed, hashed, writeRecord);
    else
        done = removing ? writeRecord() : keys_->setPassword(typed, hashed, writeRecord);
    if (done)
        return Stored::Done;
    if (recordWritten) {
        if (before.status == PasswordRecordText::Status::Present)
            (void)record_.write(before.text);
        else
            (void)record_.remove();
    }
    return recordTried && !recordWritten ? Stored::RecordFailed : Stored::CardsFailed;
}

void LoginPassword::showNotStored(Stored why)
{
    if (why == Stored::RecordFailed) {
        showNotSaved();
        return;
    }
    messages_.showMessage(VK_TEXT("登陆密码无法保存：密保卡数据库无法更新。\r\n\r\n原有的登陆密码设置未作改动。"),
                          MessageIcon::Error);
}

void LoginPassword::showUnreadable(const std::string& reason)
{
    messages_.showMessage(VK_TEXT("登陆密码记录无法读取：\r\n") + record_.location() + "\r\n\r\n" + reason,
                          MessageIcon::Error);
}

void LoginPassword::showNotSaved()
{
    messages_.showMessage(VK_TEXT("登陆密码无法保存：\r\n") + record_.location() + VK_TEXT("\r\n\r\n原有的登陆密码设置未作改动。"),
                          MessageIcon::Error);
}

} // namespace velkora
