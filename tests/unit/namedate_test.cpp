#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "core/timesource/namedate.h"

using timesource::FoundTime;

namespace
{

/// A name and what it gives: "YYYY-MM-DD HH:MM:SS", with ".nnnnnnnnn" when there are sub-seconds and
/// " UTC+HH:MM" (" UTC" for 0) when the name states the offset; null for no source.
struct NameCase
{
    const char* name;
    const char* expected;
};

const NameCase kPhoneAndCameraNames[] = {
    {"IMG_20210304_143005.jpg", "2021-03-04 14:30:05"},
    {"VID_20210304_143005.mp4", "2021-03-04 14:30:05"},
    {"IMG_20210304_143005_1.jpg", "2021-03-04 14:30:05"},
    {"IMG_20210304_143005~2.jpg", "2021-03-04 14:30:05"},
    {"IMG_20210304_143005_HDR.jpg", "2021-03-04 14:30:05"},
    {"PANO_20210304_143005.jpg", "2021-03-04 14:30:05"},
    {"MVIMG_20210304_143005.jpg", "2021-03-04 14:30:05"},
    // A Pixel phone names files after the moment in UTC, with milliseconds.
    {"PXL_20210304_143005123.jpg", "2021-03-04 14:30:05.123000000 UTC"},
    {"PXL_20210304_143005123.MP.jpg", "2021-03-04 14:30:05.123000000 UTC"},
    {"PXL_20210304_143005123.NIGHT.jpg", "2021-03-04 14:30:05.123000000 UTC"},
    {"PXL_20210304_143005123~2.mp4", "2021-03-04 14:30:05.123000000 UTC"},
    {"XPXL_20210304_143005123.jpg", "2021-03-04 14:30:05.123000000"}, // not a Pixel's name: local time
    {"old PXL_20210304_143005123.jpg", "2021-03-04 14:30:05.123000000"},
    // Samsung, and bursts.
    {"20210304_143005.jpg", "2021-03-04 14:30:05"},
    {"20210304_143005(0).jpg", "2021-03-04 14:30:05"},
    {"20210304_143005_001.jpg", "2021-03-04 14:30:05"},
    {"00001IMG_00001_BURST20210304143005.jpg", "2021-03-04 14:30:05"},
    {"00015IMG_00015_BURST20210304143005_COVER.jpg", "2021-03-04 14:30:05"},
    // Date and time as one run of digits, with milliseconds too.
    {"IMG20210304143005.jpg", "2021-03-04 14:30:05"},
    {"DJI_20230304143005_0001_D.JPG", "2023-03-04 14:30:05"},
    {"20210304143005.MTS", "2021-03-04 14:30:05"},
    {"20210304143005123.jpg", "2021-03-04 14:30:05.123000000"},
    {"20210304_143005000_iOS.jpg", "2021-03-04 14:30:05"},
    // A computer's camera, a dashboard camera.
    {"WIN_20210304_14_30_05_Pro.jpg", "2021-03-04 14:30:05"},
    {"2021_0304_143005_001F.MP4", "2021-03-04 14:30:05"},
    {"2021_0304.MP4", nullptr}, // that form only with its time
    {"2021_1399_143005.MP4", nullptr},
};

const NameCase kScreenshotNames[] = {
    {"Screenshot 2021-03-04 at 14.30.05.png", "2021-03-04 14:30:05"},
    {"Screenshot 2021-03-04 at 14.30.05 (2).png", "2021-03-04 14:30:05"},
    {"Screen Shot 2021-03-04 at 2.30.05 PM.png", "2021-03-04 14:30:05"},
    {"Screenshot 2023-03-04 at 2.30.05\xE2\x80\xAFPM.png", "2023-03-04 14:30:05"}, // narrow no-break space
    {"Screen Shot 2021-03-04 at 12.05.09 AM.png", "2021-03-04 00:05:09"},
    {"Screen Shot 2021-03-04 at 12.05.09 PM.png", "2021-03-04 12:05:09"},
    {"Screen Shot 2021-03-04 at 9.05.09 am.png", "2021-03-04 09:05:09"},
    {"Bildschirmfoto 2021-03-04 um 14.30.05.png", "2021-03-04 14:30:05"},
    {"Capture d\xE2\x80\x99\xC3\xA9"
     "cran 2021-03-04 \xC3\xA0 14.30.05.png",
     "2021-03-04 14:30:05"},
    {"Captura de pantalla 2021-03-04 a las 14.30.05.png", "2021-03-04 14:30:05"},
    {"Captura de pantalla 2021-03-04 a la 1.30.05 p. m..png", "2021-03-04 13:30:05"},
    {"Schermafbeelding 2021-03-04 om 14.30.05.png", "2021-03-04 14:30:05"},
    {"Sk\xC3\xA4rmavbild 2021-03-04 kl. 14.30.05.png", "2021-03-04 14:30:05"},
    {"Zrzut ekranu 2021-03-04 o 14.30.05.png", "2021-03-04 14:30:05"},
    {"Screenshot_2021-03-04-14-30-05.png", "2021-03-04 14:30:05"},
    {"Screenshot_20210304-143005.png", "2021-03-04 14:30:05"},
    {"Screenshot_20210304-143005_Chrome.jpg", "2021-03-04 14:30:05"},
    {"Screenshot_2021-03-04-14-30-05-123_com.miui.home.jpg", "2021-03-04 14:30:05.123000000"},
    {"Screenshot from 2021-03-04 14-30-05.png", "2021-03-04 14:30:05"},
    {"Screenshot_20210304_143005.png", "2021-03-04 14:30:05"},
    {"Screenshot_2021-03-04_14-30-05.png", "2021-03-04 14:30:05"},
    {"2021-03-04_14-30.png", "2021-03-04 14:30:00"},
    {"Screenshot 2023-03-04 143005.png", "2023-03-04 14:30:05"},
    {"2021-03-04 14_30_05-Window title.png", "2021-03-04 14:30:05"},
    {"Screen_Recording_20210304-143005_Chrome.mp4", "2021-03-04 14:30:05"},
    {"Screenrecorder-2021-03-04-14-30-05-123.mp4", "2021-03-04 14:30:05.123000000"},
    {"2021-03-04 14-30-05.mkv", "2021-03-04 14:30:05"},
    // A 12-hour time needs its "AM" or "PM": a one-digit hour without it is in doubt.
    {"Screenshot 2021-03-04 at 2.30.05.png", nullptr},
    {"Screenshot 2021-03-04 at 0.30.05 AM.png", nullptr},
    // Two more digits after the seconds: not milliseconds, not known.
    {"Desktop Screenshot 2021.03.04 - 14.30.05.12.png", nullptr},
};

const NameCase kMessengerAndOtherNames[] = {
    {"IMG-20210304-WA0001.jpg", "2021-03-04 00:00:00"},
    {"VID-20210304-WA0001.mp4", "2021-03-04 00:00:00"},
    {"PTT-20210304-WA0001.opus", "2021-03-04 00:00:00"},
    {"WhatsApp Image 2021-03-04 at 14.30.05.jpeg", "2021-03-04 14:30:05"},
    {"WhatsApp Image 2021-03-04 at 14.30.05 (1).jpeg", "2021-03-04 14:30:05"},
    {"WhatsApp Image 2023-03-04 at 2.30.05 PM.jpeg", "2023-03-04 14:30:05"},
    {"WhatsApp Bild 2021-03-04 um 14.30.05.jpg", "2021-03-04 14:30:05"},
    {"signal-2021-03-04-143005.jpg", "2021-03-04 14:30:05"},
    {"signal-2021-03-04-143005_001.jpeg", "2021-03-04 14:30:05"},
    {"signal-2021-03-04-14-30-05-123.jpg", "2021-03-04 14:30:05.123000000"},
    {"photo_2021-03-04_14-30-05.jpg", "2021-03-04 14:30:05"},
    {"video_2021-03-04_14-30-05.mp4", "2021-03-04 14:30:05"},
    {"2021-03-04 14.30.05.jpg", "2021-03-04 14:30:05"},
    {"2021-03-04 14.30.05-1.jpg", "2021-03-04 14:30:05"},
    {"2021-03-04 14.30.05.123.jpg", "2021-03-04 14:30:05.123000000"},
    {"2021.03.04 14.30.05.jpg", "2021-03-04 14:30:05"},
    {"2021-03-04 10.30.05 am Strand.jpg", "2021-03-04 10:30:05"},
    {"2021-03-04 14.30.05 am Strand.jpg", "2021-03-04 14:30:05"}, // "am" after an hour past 12 is a word
    // ISO 8601 with the offset: the name states it.
    {"backup-2021-03-04T14:30:05Z.tar", "2021-03-04 14:30:05 UTC"},
    {"log-2021-03-04T14:30:05.123456789+01:00.txt", "2021-03-04 14:30:05.123456789 UTC+01:00"},
    {"log-2021-03-04T14:30:05,5-05:30.txt", "2021-03-04 14:30:05.500000000 UTC-05:30"},
    {"20210304T143005Z.json", "2021-03-04 14:30:05 UTC"},
    {"20210304T1430-0530.txt", "2021-03-04 14:30:00 UTC-05:30"},
    {"2021-03-04T14:30.txt", "2021-03-04 14:30:00"},
    {"2021-03-04T14:30:05+14:00.txt", "2021-03-04 14:30:05 UTC+14:00"},
    {"2021-03-04T14:30:05+15:00.txt", nullptr},
    {"2021-03-04T14:30:05.1234567891Z.txt", nullptr}, // finer than a nanosecond
    {"2021-03-04T25:00:00Z.txt", nullptr},
    // A date alone is midnight.
    {"2021-03-04.txt", "2021-03-04 00:00:00"},
    {"20210304.pdf", "2021-03-04 00:00:00"},
    {"Invoice 20210304.pdf", "2021-03-04 00:00:00"},
    {"Scan 2021-03-04 (2).pdf", "2021-03-04 00:00:00"},
    {"2021-03-04-1.jpg", "2021-03-04 00:00:00"},      // a counter of one digit
    {"2021-03-04 - 3-84.txt", "2021-03-04 00:00:00"}, // no time: none of its fields either
    {"1965-07-04 Family.jpg", "1965-07-04 00:00:00"},
    {"2021-03-04 v1.22.33.44.txt", "2021-03-04 00:00:00"}, // four numbers: a version, not a clock
    {"\xff"
     "2021-03-04\xfe.jpg",
     "2021-03-04 00:00:00"}, // bytes that are not UTF-8
    // Two dates: the first.
    {"2021-03-04 - 2021-03-10 Trip.txt", "2021-03-04 00:00:00"},
    {"2021-03-04_2021-03-10.txt", "2021-03-04 00:00:00"},
    {"20210304-20210310.txt", "2021-03-04 00:00:00"},
    {"Trip 2021-03-04 14.30.05 to 2021-03-10.txt", "2021-03-04 14:30:05"},
    // The edges of the years taken, and February 29.
    {"1900-01-01.txt", "1900-01-01 00:00:00"},
    {"2099-12-31 23.59.59.txt", "2099-12-31 23:59:59"},
    {"1899-12-31.txt", nullptr},
    {"2100-01-01.txt", nullptr},
    {"2020-02-29.txt", "2020-02-29 00:00:00"},
    {"2000-02-29.txt", "2000-02-29 00:00:00"},
    {"2021-02-29.txt", nullptr},
    {"1900-02-29.txt", nullptr},
};

const NameCase kNearMisses[] = {
    // Not a real date or time.
    {"20211332.jpg", nullptr},
    {"2021-02-30.txt", nullptr},
    {"2021-00-10.txt", nullptr},
    {"IMG_20210304_250000.jpg", nullptr},
    {"2021-03-04 25.00.jpg", nullptr},
    {"2021-03-04 14.60.00.jpg", nullptr},
    {"2021-03-04 14.30.60.jpg", nullptr},
    {"20210304996000.jpg", nullptr},
    // The first date decides, even when a real one comes later.
    {"20211332_2021-03-04.jpg", nullptr},
    // Camera counters and other numbers.
    {"IMG_1234.jpg", nullptr},
    {"DSC01234.JPG", nullptr},
    {"DSC_0001.JPG", nullptr},
    {"P1000001.JPG", nullptr},
    {"P3040001.JPG", nullptr},
    {"2021.txt", nullptr},
    {"12345678.txt", nullptr},
    {"1614868205123.jpg", nullptr},
    {"FB_IMG_1614868205123.jpg", nullptr},
    {"202103041430.jpg", nullptr}, // twelve digits: minutes without seconds, or anything
    {"004917012345678.vcf", nullptr},
    {"+49 170 12345678.vcf", nullptr},
    {"+49 2021 030412.vcf", nullptr},
    // Dates written otherwise than year first with four digits.
    {"21-03-04 photo.jpg", nullptr},
    {"04.03.2021.jpg", nullptr},
    {"03-04-2021 14.30.05.jpg", nullptr},
    {"2021-3-4.jpg", nullptr},
    {"210304_143005.jpg", nullptr},
    // Hashes: letters and digits mixed around the digits.
    {"a1b2c3d4e5f60718.bin", nullptr},
    {"5d41402abc4b2a76b9719d911017c592", nullptr},
    {"e5f20210304143005.bin", nullptr},
    {"c0ffee20210304143005ab.bin", nullptr},
    {"IMG_20210304_143005PM.jpg", nullptr},
    {"2021-03-04abc.txt", nullptr},
    // Versions and decimal numbers.
    {"libfoo-1.2.20210304.tar.gz", nullptr},
    {"app_v3.20210304.apk", nullptr},
    {"report-20210304.1.pdf", nullptr},
    {"2021-03-04.5.txt", nullptr},
    {"price 3,20210304.txt", nullptr},
    // A date followed by what could be a time that is not read.
    {"2021-03-04_0001.jpg", nullptr},
    {"2021-03-04_001.jpg", nullptr},
    {"20210304_1430.jpg", nullptr},
    {"IMG_20210304_14300.jpg", nullptr},
    {"IMG_20210304_1430051.jpg", nullptr},
    {"2021-03-04 12.jpg", nullptr},
    {"2021-03-04 1.2.3.txt", nullptr},
    {"2021-03-04 Party 14.30.05.jpg", nullptr},
    {"2021-03-04 zu 2.30.05 PM.jpg", nullptr},
    {"2021-03-04 14.30.5.jpg", nullptr},
    {"2021.03.04.14.30.05.jpg", nullptr},
    {"2021-03-04_14-30-05-0500.jpg", nullptr},
    {"", nullptr},
    {"2021-03-0", nullptr},
    {"2021-03-04T", nullptr},
    {"20210304T", nullptr},
};

std::string Format(const FoundTime& time)
{
    char text[96];
    int length = std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", time.year, time.month,
                               time.day, time.hour, time.minute, time.second);
    if (time.nanoseconds != 0)
        length += std::snprintf(text + length, sizeof text - length, ".%09d", time.nanoseconds);
    if (time.hasOffset)
    {
        length += std::snprintf(text + length, sizeof text - length, " UTC");
        const int offset = time.offsetSeconds < 0 ? -time.offsetSeconds : time.offsetSeconds;
        if (offset != 0)
            std::snprintf(text + length, sizeof text - length, "%c%02d:%02d",
                          time.offsetSeconds < 0 ? '-' : '+', offset / 3600, offset / 60 % 60);
    }
    return text;
}

template <size_t N> void CheckNames(const NameCase (&cases)[N])
{
    for (const NameCase& c : cases)
    {
        FoundTime found;
        found.year = 4711;
        const bool parsed = timesource::ParseNameDate(c.name, found);
        if (!c.expected)
        {
            EXPECT_FALSE(parsed) << "'" << c.name << "' gave " << Format(found);
            EXPECT_EQ(found.year, 4711) << "'" << c.name << "'";
            continue;
        }
        ASSERT_TRUE(parsed) << "'" << c.name << "'";
        EXPECT_EQ(Format(found), c.expected) << "'" << c.name << "'";
        EXPECT_EQ(found.tag, "name") << "'" << c.name << "'";
    }
}

TEST(ParseNameDate, ReadsPhoneAndCameraNames)
{
    CheckNames(kPhoneAndCameraNames);
}

TEST(ParseNameDate, ReadsScreenshotAndScreenRecordingNames)
{
    CheckNames(kScreenshotNames);
}

TEST(ParseNameDate, ReadsMessengerAndDatedNames)
{
    CheckNames(kMessengerAndOtherNames);
}

TEST(ParseNameDate, GivesNoSourceForNumbersThatAreNoDateOrLeaveDoubt)
{
    CheckNames(kNearMisses);
}

TEST(ParseNameDate, ReadsANameWithANulOrAVeryLongOneInTime)
{
    // A name is bytes: a NUL inside does not end it; long runs of digits, versions or clock-like numbers are
    // read in one pass.
    FoundTime found;
    ASSERT_TRUE(timesource::ParseNameDate(std::string("IMG_\0_20210304", 14), found));
    EXPECT_EQ(Format(found), "2021-03-04 00:00:00");
    EXPECT_FALSE(timesource::ParseNameDate(std::string("2021-03-04\0"
                                                       "1430",
                                                       15),
                                           found));
    EXPECT_FALSE(timesource::ParseNameDate(std::string(1 << 20, '7'), found));
    std::string many;
    for (int i = 0; i < 20000; ++i)
        many += "1.22.33.";
    EXPECT_FALSE(timesource::ParseNameDate(many + "2021-03-04", found));
    std::string clocks = "2021-03-04 ";
    for (int i = 0; i < 20000; ++i)
        clocks += "x99.99.99";
    EXPECT_TRUE(timesource::ParseNameDate(clocks, found));
    EXPECT_EQ(Format(found), "2021-03-04 00:00:00");
}

} // namespace
