/*
 * Checks the help-page reader: first the quoted-printable and base64 decoders on their own, then
 * readHelpPage on a saved multipart page, on other MIME shapes and plain HTML, and on files it
 * must refuse. The result holds one HTML part plus the other parts, each with content type,
 * charset, location, content id and decoded body.
 */
#include <gtest/gtest.h>

#include "mainwindow/HelpPage.h"

namespace velkora::testing {
namespace {

TEST(HelpPage, DecodesQuotedPrintableAndBase64)
{
    // An equals sign followed by two hex digits of either case becomes that byte. One that ends a
    // line, after any blanks and before CR LF or LF, joins the two lines. One at the very end is
    // dropped, and any other equals sign stays as written.
    const std::pair<const char*, const char*> quoted[] = {
        {"a=3Db", "a=b"},
        {"=C4=E3=BA=C3", "\xC4\xE3\xBA\xC3"},      // GBK bytes
        {"long li=\r\nne", "long line"},            // soft line break, CR LF
        {"long li=  \nne", "long line"},            // blanks before a soft break, LF only
        {"end=", "end"},
        {"a=ZZb =4", "a=ZZb =4"},                   // not escapes: kept
        {"x=e4=b8=ad", "x\xE4\xB8\xAD"},            // lower-case digits
    };
    for (const auto& [in, out] : quoted)
        EXPECT_EQ(decodeQuotedPrintable(in), out) << in;

    // Padding and embedded CR LF are handled, and empty input decodes to empty output.
    const std::pair<const char*, const char*> base64[] = {
        {"TWFu", "Man"}, {"TWE=", "Ma"}, {"TQ==", "M"}, {"TW\r\nFu", "Man"}, {"", ""},
        {"5Lit5paH", "\xE4\xB8\xAD\xE6\x96\x87"},
    };
    for (const auto& [in, out] : base64)
        EXPECT_EQ(decodeBase64(in), out) << in;
}

// A page as a browser on Windows saves it: CR LF, quoted-printable GBK HTML, a base64 picture.
constexpr const char* SavedPage =
    "From: <Saved by Windows Internet Explorer 8>\r\n"
    "Subject: help\r\n"
    "MIME-Version: 1.0\r\n"
    "Content-Type: multipart/related;\r\n"
    "\ttype=\"text/html\";\r\n"
    "\tboundary=\"----=_NextPart_000_0000_01CB\"\r\n"
    "\r\n"
    "This is a multi-part message in MIME format.\r\n"
    "\r\n"
    "------=_NextPart_000_0000_01CB\r\n"
    "Content-Type: text/html;\r\n"
    "\tcharset=\"gb2312\"\r\n"
    "Content-Transfer-Encoding: quoted-printable\r\n"
    "Content-Location: file:///C:/help/help.htm\r\n"
    "\r\n"
    "<html><body><p>=CA=B9=D3=C3=CB=B5=C3=F7</p><img src=3D\"help.files/a.gif\">=\r\n"
    "</body></html>\r\n"
    "\r\n"
    "------=_NextPart_000_0000_01CB\r\n"
    "Content-Type: image/gif\r\n"
    "Content-Transfer-Encoding: base64\r\n"
    "Content-Location: file:///C:/help/help.files/a.gif\r\n"
    "Content-ID: <a@help>\r\n"
    "\r\n"
    "R0lG\r\n"
    "ODlh\r\n"
    "\r\n"
    "------=_NextPart_000_0000_01CB--\r\n";

TEST(HelpPage, ReadsTheHtmlPartAndItsPictures)
{
    const auto page = readHelpPage(SavedPage);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->html.contentType, "text/html");
    EXPECT_EQ(page->html.charset, "gb2312");
    EXPECT_EQ(page->html.location, "file:///C:/help/help.htm");
    // The soft break joins the img tag to the closing tags. Of the two line breaks before the next
    // delimiter, only the last is dropped, so the body keeps one CR LF.
    EXPECT_EQ(page->html.body,
              "<html><body><p>\xCA\xB9\xD3\xC3\xCB\xB5\xC3\xF7</p><img src=\"help.files/a.gif\"></body></html>\r\n");
    ASSERT_EQ(page->others.size(), 1u);
    EXPECT_EQ(page->others[0].contentType, "image/gif");
    EXPECT_EQ(page->others[0].location, "file:///C:/help/help.files/a.gif");
    // The content id loses its angle brackets, and the base64 lines are joined before decoding.
    EXPECT_EQ(page->others[0].contentId, "a@help");
    EXPECT_EQ(page->others[0].body, "GIF89a");
}

TEST(HelpPage, TakesOtherShapesOfFilesOrRefusesThem)
{
    // LF line ends, an unquoted boundary, the picture before the page, an 8bit UTF-8 page.
    const auto lf = readHelpPage("MIME-Version: 1.0\n"
                                 "Content-Type: multipart/related; boundary=XyZ\n\n"
                                 "--XyZ\nContent-Type: image/png\nContent-Transfer-Encoding: base64\n\niVBORw==\n"
                                 "--XyZ\nContent-Type: text/html; charset=UTF-8\nContent-Transfer-Encoding: 8bit\n\n"
                                 "<p>\xE4\xB8\xAD</p>\n--XyZ--\n");
    ASSERT_TRUE(lf);
    EXPECT_EQ(lf->html.body, "<p>\xE4\xB8\xAD</p>");
    // The charset comes back in lower case, and the HTML part is found even though it follows the
    // picture; the newline before the delimiter is not part of the body.
    EXPECT_EQ(lf->html.charset, "utf-8");
    ASSERT_EQ(lf->others.size(), 1u);
    EXPECT_EQ(lf->others[0].body, "\x89PNG");

    // A single-part MIME page and a plain HTML file.
    const auto single = readHelpPage("MIME-Version: 1.0\r\nContent-Type: text/html; charset=utf-8\r\n"
                                     "Content-Transfer-Encoding: base64\r\n\r\nPHA+aGk8L3A+\r\n");
    ASSERT_TRUE(single);
    EXPECT_EQ(single->html.body, "<p>hi</p>");
    const auto plain = readHelpPage("<html><body>hi</body></html>");
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->html.body, "<html><body>hi</body></html>");

    // MIME files without a page, and a cut-off file, give nothing or what there is.
    EXPECT_FALSE(readHelpPage("MIME-Version: 1.0\nContent-Type: image/png\n\nxx"));
    EXPECT_FALSE(readHelpPage("MIME-Version: 1.0\nContent-Type: multipart/related; boundary=b\n\n"
                              "--b\nContent-Type: image/png\n\nxx\n--b--\n"));
    EXPECT_FALSE(readHelpPage("MIME-Version: 1.0\nContent-Type: multipart/related; boundary=b\n\nno parts"));
    const auto cut = readHelpPage("MIME-Version: 1.0\nContent-Type: multipart/related; boundary=b\n\n"
                                  "--b\nContent-Type: text/html\n\n<p>one</p>\n--b\nContent-Type: text/html");
    ASSERT_TRUE(cut);
    EXPECT_EQ(cut->html.body, "<p>one</p>");
}

} // namespace
} // namespace velkora::testing
