/*
 * Pins down the text of the mails the help dialog opens, comparing whole mailto addresses after
 * percent-encoding. The version line ends both kinds of mail, so its plain form is checked first
 * and its encoded form is shared by the later tests. The remaining tests cover the edges: blank or
 * overlong error details, mixed line ends, and characters an address may not keep.
 */
#include <gtest/gtest.h>

#include <string>

#include "main/check.hpp"
#include "ui/help/mails.hpp"

namespace {

// Has to stand before `encoded_version`, which is built from it: globals in one file are
// initialised in the order they are written.
const std::string version = std::string(launcher::LAUNCHER_VERSION);
// The version line as it travels in a mail body.
const std::string encoded_version = "Ovra%20Launcher%20" + version + "%20%C2%B7%20Linux%20x64%20%28Intel%2FAMD%29";

TEST(Mails, VersionLineNamesTheBuildAndPlatform)
{
    EXPECT_EQ(help::version_line(), "Ovra Launcher " + version + " · Linux x64 (Intel/AMD)");
}

TEST(Mails, BugReportIsTheTemplateByteForByte)
{
    EXPECT_EQ(help::bug_report_mail("help@ovra.gg"),
              "mailto:help@ovra.gg?subject=Bug%20report%3A%20Ovra%20Launcher&body="
              "What%20happened%3A%0D%0A%0D%0A%0D%0AWhat%20you%20expected%20to%20happen%3A%0D%0A%0D%0A%0D%0A"
              "Steps%20to%20make%20it%20happen%20again%3A%0D%0A1.%20%0D%0A%0D%0A---%0D%0A" +
                  encoded_version + "%0D%0A");
}

TEST(Mails, SupportMailSubjectAndBody)
{
    const std::string body = "Hi%2C%0D%0A%0D%0A%0D%0A%0D%0A---%0D%0A" + encoded_version;
    EXPECT_EQ(help::support_mail("help@ovra.gg", std::nullopt, std::nullopt),
              "mailto:help@ovra.gg?subject=Ovra%20Launcher%20support&body=" + body);
    // The detail is trimmed at both ends, so "  port busy \n" arrives as "port busy" on a line of
    // its own after the version.
    EXPECT_EQ(help::support_mail("help@ovra.gg", std::string("Can't sign in"), std::string("  port busy \n")),
              "mailto:help@ovra.gg?subject=Can%27t%20sign%20in&body=" + body + "%0D%0AError%3A%20port%20busy");
    EXPECT_EQ(help::support_mail("help@ovra.gg", std::nullopt, std::string(" \n\t\r\n ")),
              "mailto:help@ovra.gg?subject=Ovra%20Launcher%20support&body=" + body)
        << "a detail of white space adds no Error line";
}

TEST(Mails, DetailIsCutAt600Characters)
{
    // "Error%3A%20" is 11 characters long, so this returns what follows the label.
    auto error_part = [](const std::string& url) { return url.substr(url.find("Error%3A%20") + 11); };
    // "é" is one character of two bytes: the cut counts characters.
    std::string exactly(599, 'x');
    exactly += "é";
    EXPECT_EQ(error_part(help::support_mail("a@b.c", std::nullopt, exactly)), std::string(599, 'x') + "%C3%A9");
    std::string longer = exactly + "y";
    // Of the 601 characters the first 600 stay, "é" included, and an ellipsis (%E2%80%A6) marks
    // the cut.
    EXPECT_EQ(error_part(help::support_mail("a@b.c", std::nullopt, longer)),
              std::string(599, 'x') + "%C3%A9%E2%80%A6");
}

TEST(Mails, LineEndsBecomeCrlfOnce)
{
    // An existing CRLF is not doubled and a lone LF gains its CR, but a lone CR stays a bare %0D.
    EXPECT_EQ(help::mailto_url("a@b.c", "s", "one\r\ntwo\nthree\rfour"),
              "mailto:a@b.c?subject=s&body=one%0D%0Atwo%0D%0Athree%0Dfour");
}

TEST(Mails, AddressKeepsOnlyAtAndDot)
{
    EXPECT_EQ(help::mailto_url("first.last+launcher@mail.ovra.gg", "Über · x", ""),
              "mailto:first.last%2Blauncher@mail.ovra.gg?subject=%C3%9Cber%20%C2%B7%20x&body=");
}

} // namespace
