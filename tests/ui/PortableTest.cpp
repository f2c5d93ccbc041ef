// The parts of the user interface that do not need a window system: the query encoding, the
// composed addresses, the documentation path and the panel's layout.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "ui/DocumentationPath.h"
#include "ui/FormEncode.h"
#include "ui/PanelGeometry.h"
#include "ui/WebAddresses.h"
#include "ui/WebSite.h"

namespace {
// Takes over the buffer that formEncode returns and releases it with free once its text is copied.
// A null result becomes "<null>", because building a std::string from a null pointer is undefined;
// the comparison then fails with a readable value.
std::string encoded(const char *text) {
    char *out = formEncode(text);
    std::string s = out != nullptr ? out : "<null>";
    free(out);
    return s;
}

// Whitespace turns into '+', and other bytes outside letters and digits become '%' with two
// upper-case hex digits: '.' is 0x2E, so "1.5" gives "1%2E5".
TEST(FormEncode, KeepsAlphanumericsAndEscapesEverythingElse) {
    struct Case {
        const char *in, *out;
    } cases[] = {
        {"1.5", "1%2E5"}, {"a b", "a+b"},         {"\t\n\v\f\r", "+++++"},
        {"", ""},         {"Az09", "Az09"},       {"a&b=c/d?", "a%26b%3Dc%2Fd%3F"},
        {"%", "%25"},     {"\xE9\xFF", "%E9%FF"},  // bytes above ASCII are never letters, whatever
                                                   // the locale
    };
    for (const Case &c : cases) EXPECT_EQ(encoded(c.in), c.out) << c.in;
}

TEST(WebAddresses, UpdateCheckCarriesTheEncodedVersion) {
    char buffer[kUpdateCheckCapacity];
    ASSERT_TRUE(composeUpdateCheckAddress(kVersionText, buffer, sizeof buffer));
    EXPECT_EQ(std::string(buffer),
              std::string(VELUMO_WEB_SITE) + "/RegServer/updates/velumo/getupdates.php?vers=1%2E5");
    EXPECT_STREQ(kVersionText, "1.5");
    EXPECT_EQ(std::string(kTutorialsAddress), std::string(VELUMO_WEB_SITE) + "/tutorials.php");
    EXPECT_STREQ(kHomePageAddress, VELUMO_WEB_SITE);
}

TEST(WebAddresses, RefusesABufferTooSmallAndLeavesItEmpty) {
    // The whole address plus its terminator. "1.5" grows to five characters when encoded, so the
    // query adds 11. A capacity of exact - 1 is therefore one byte short, and buffer[exact - 1] is
    // the first byte outside it.
    const size_t exact = strlen(kUpdatePageAddress) + strlen("?vers=1%2E5") + 1;
    char buffer[kUpdateCheckCapacity];
    // The fill makes a stray write visible, since an untouched byte still reads 'x'.
    memset(buffer, 'x', sizeof buffer);
    EXPECT_FALSE(composeUpdateCheckAddress("1.5", buffer, exact - 1));
    EXPECT_EQ(buffer[0], '\0');
    EXPECT_EQ(buffer[exact - 1], 'x') << "nothing written past the given capacity";
    EXPECT_TRUE(composeUpdateCheckAddress("1.5", buffer, exact));
}

// Either slash counts as a separator and the folder's own text is kept, so "D:/Effects/" yields a
// path with mixed slashes.
TEST(DocumentationPath, AddsASeparatorOnlyWhereTheFolderLacksOne) {
    struct Case {
        const char *folder, *path;
    } cases[] = {
        {"D:\\Effects\\", "D:\\Effects\\VelumoDoc\\velumodoc.htm"},
        {"D:\\Effects", "D:\\Effects\\VelumoDoc\\velumodoc.htm"},
        {"D:/Effects/", "D:/Effects/VelumoDoc\\velumodoc.htm"},
        {"X", "XVelumoDoc\\velumodoc.htm"},  // a one-character folder gets no separator
    };
    for (const Case &c : cases) {
        char buffer[kDocumentationPathCapacity];
        ASSERT_TRUE(composeDocumentationPath(c.folder, buffer, sizeof buffer)) << c.folder;
        EXPECT_STREQ(buffer, c.path);
    }
}

TEST(DocumentationPath, RefusesAnEmptyFolderAndAPathLongerThanTheBuffer) {
    char buffer[kDocumentationPathCapacity];
    EXPECT_FALSE(composeDocumentationPath("", buffer, sizeof buffer));

    const size_t page = strlen("\\VelumoDoc\\velumodoc.htm");
    // The folder has no trailing separator, so page counts the backslash that gets added. Folder,
    // page and terminator together fill the buffer to its last byte.
    std::string folder(kDocumentationPathCapacity - page - 1, 'a');  // fits with its terminator
    ASSERT_TRUE(composeDocumentationPath(folder.c_str(), buffer, sizeof buffer));
    EXPECT_EQ(strlen(buffer), kDocumentationPathCapacity - 1u);

    folder += 'a';
    // The 16 extra bytes lie beyond the capacity passed below, so an overrun lands in them and not
    // in other memory.
    char guarded[kDocumentationPathCapacity + 16];
    memset(guarded, '#', sizeof guarded);
    EXPECT_FALSE(composeDocumentationPath(folder.c_str(), guarded, kDocumentationPathCapacity));
    EXPECT_EQ(guarded[0], '\0');
    // Starts at 1 because only the terminator at index 0 may change. A refused path must leave no
    // partial text, even inside the capacity.
    for (size_t i = 1; i < sizeof guarded; ++i) ASSERT_EQ(guarded[i], '#') << i;

    const std::string huge(5000, 'b');  // longer than the buffer itself
    EXPECT_FALSE(composeDocumentationPath(huge.c_str(), buffer, sizeof buffer));
}

TEST(PanelGeometry, HitAreasReachOnePixelPastTheBitmaps) {
    // A non-zero origin with different x and y exposes a hit test that ignores the origin or swaps
    // its axes. The case coordinates are relative to it.
    const PanelPoint origin = {30, 7};
    struct Case {
        const PanelButton *button;
        int h, v;
        bool inside;
    } cases[] = {
        {&kHelpButton, 70, 49, true},   {&kHelpButton, 143, 89, true},
        {&kHelpButton, 144, 89, false}, {&kHelpButton, 143, 90, false},
        {&kHelpButton, 69, 60, false},  {&kHelpButton, 80, 48, false},
        {&kLogoButton, 12, 13, true},   {&kLogoButton, 66, 67, true},
        {&kLogoButton, 67, 67, false},  {&kLogoButton, 66, 68, false},
        {&kLogoButton, 11, 30, false},  {&kLogoButton, 30, 12, false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(insideHitArea(*c.button, origin, origin.x + c.h, origin.y + c.v), c.inside)
            << c.h << "," << c.v << " of the button at " << c.button->x;
    }
    // The two areas never both answer one point, so a click runs at most one action.
    for (int v = 0; v < 100; ++v) {
        // Covers the full 360 x 100 picture, the same limits that the copy size test below
        // expects.
        for (int h = 0; h < 360; ++h) {
            ASSERT_FALSE(insideHitArea(kHelpButton, {0, 0}, h, v) &&
                         insideHitArea(kLogoButton, {0, 0}, h, v));
        }
    }
}

// A width of 200 passes through unchanged, while 385 is cut to 360. The height takes no argument
// and stays 100.
TEST(PanelGeometry, CopyFollowsTheUpdateRectangleButNeverLeavesThePicture) {
    EXPECT_EQ(panelCopyWidth(200), 200);
    EXPECT_EQ(panelCopyWidth(385), 360);
    EXPECT_EQ(panelCopyHeight(), 100);
}
}  // namespace
