#include "startup/LoginPassword.h"

#include <cstdlib>
#include <optional>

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

// The stored text; absent reads as empty.
std::string storedText(const PasswordRecordText& record)
{
    return record.status == PasswordRecordText::Status::Present ? record.text : std::string();
}

} // namespace

bool isLegacyDigest(std::string_view stored)
{
    if (stored.size() != 32)
        return false;
    for (const char c : stored)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    return true;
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
                             MessageService& messages, std::function<std::uint32_t()> tickCount)
    : record_(record), hasher_(hasher), input_(input), messages_(messages), tickCount_(std::move(tickCount))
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

bool LoginPassword::checkLoginPassword()
{
    for (;;) {
        const PasswordRecordText record = record_.read();
        if (record.status == PasswordRecordText::Status::Unreadable) {
            showUnreadable();
            return false;
        }
        if (storedText(record).empty())
            return true;

        const std::string caption = VK_TEXT("Velkora登陆验证系统-") + std::to_string(captionNumber(tickCount_()));
        const std::optional<std::string> typed = input_.askText(caption, VK_TEXT("请输入您的登陆密码！"), true);
        if (!typed)
            return false;

        const PasswordRecordText again = record_.read();
        if (again.status == PasswordRecordText::Status::Unreadable) {
            showUnreadable();
            return false;
        }
        const std::string stored = storedText(again);
        if (matches(stored, *typed)) {
            // The older unsalted form is replaced now that the password is known. Should the
            // write fail, the old record stays and still works.
            if (isLegacyDigest(stored)) {
                const std::string hashed = hasher_.hashPassword(*typed);
                if (!hashed.empty())
                    (void)record_.write(hashed);
            }
            return true;
        }
        messages_.showMessage(VK_TEXT("密码错误，请重输！"), MessageIcon::Error);
    }
}

void LoginPassword::changeLoginPassword()
{
    for (;;) {
        const PasswordRecordText record = record_.read();
        if (record.status == PasswordRecordText::Status::Unreadable) {
            showUnreadable();
            return;
        }
        if (!storedText(record).empty()) {
            const std::optional<std::string> old =
                input_.askText(VK_TEXT("设置密码-旧密码验证"), VK_TEXT("请输入您的旧密码。"), true);
            if (!old)
                return;
            const PasswordRecordText again = record_.read();
            if (again.status == PasswordRecordText::Status::Unreadable) {
                showUnreadable();
                return;
            }
            if (!matches(storedText(again), *old)) {
                messages_.showMessage(VK_TEXT("密码错误！"), MessageIcon::Error);
                continue;
            }
        }

        const std::optional<std::string> first = input_.askText(
            VK_TEXT("设置密码-新密码创建"), VK_TEXT("请输入您的新密码。（输入空格将取消密码！）"), true);
        if (!first)
            return;
        const std::string firstKept = withoutSpaces(*first);
        if (firstKept.empty()) {
            if (!record_.remove()) {
                showNotSaved();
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
        if (hashed.empty() || !record_.write(hashed)) {
            showNotSaved();
            return;
        }
        messages_.showMessage(VK_TEXT("密码修改完毕！"), MessageIcon::Information);
        return;
    }
}

void LoginPassword::showUnreadable()
{
    messages_.showMessage(VK_TEXT("登陆密码记录无法读取：\r\n") + record_.location() +
                              VK_TEXT("\r\n\r\n请检查该文件及其所在文件夹的权限。"),
                          MessageIcon::Error);
}

void LoginPassword::showNotSaved()
{
    messages_.showMessage(VK_TEXT("登陆密码无法保存：\r\n") + record_.location() + VK_TEXT("\r\n\r\n原有的登陆密码设置未作改动。"),
                          MessageIcon::Error);
}

} // namespace velkora
