#include "mainwindow/opentarget.h"

#include "../support/qstringprinter.h"

#include <QMimeData>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using mavrel::openTargetFromText;

namespace {

TEST(OpenTarget, FromText)
{
    const struct
    {
        QString text;
        QString folder;
        QString url; // empty: refused
    } cases[] = {
        {u"HTTP://Example.com/a.m3u"_s, {}, u"http://example.com/a.m3u"_s},
        {u"hTtPs://x.example/live?k=1"_s, {}, u"https://x.example/live?k=1"_s},
        {u"MMS://x.example/s"_s, {}, u"mms://x.example/s"_s},
        {u"Rtsp://cam.example:554/s"_s, {}, u"rtsp://cam.example:554/s"_s},
        {u"rtmP://x.example/app/key"_s, {}, u"rtmp://x.example/app/key"_s},
        {u"FILE:///tmp/a%20b.pls"_s, {}, u"file:///tmp/a%20b.pls"_s},
        {u"http://user:secret@x.example/s"_s, {}, u"http://user:secret@x.example/s"_s},
        // Paths: nothing on disk is asked, so a missing folder is no reason to refuse.
        {u"/music/list.m3u"_s, u"/home/u"_s, u"file:///music/list.m3u"_s},
        {u"/music/#1.m3u"_s, {}, u"file:///music/%231.m3u"_s},
        {u"lists/a b.m3u"_s, u"/no/such/folder"_s, u"file:///no/such/folder/lists/a%20b.m3u"_s},
        {u"./x.m3u"_s, u"/home/u/"_s, u"file:///home/u/x.m3u"_s},
        {u"../x.m3u"_s, u"/home/u"_s, u"file:///home/u/../x.m3u"_s},
        {u"-"_s, u"/w"_s, u"file:///w/-"_s},
        {u"a.m3u"_s, {}, {}},
        {u"a.m3u"_s, u"relative"_s, {}},
        {u"ftp://x"_s, {}, {}},
        {u"javascript:alert(1)"_s, {}, {}},
        {u"data:text/plain,x"_s, {}, {}},
        {u"smb://host/share"_s, {}, {}},
        {u"httpx://x.example/"_s, {}, {}},
        {u""_s, u"/w"_s, {}},
        {u"   "_s, u"/w"_s, {}},
        {u"http://x.example/a\n"_s, {}, {}},
        {u"/tmp/a\tb"_s, {}, {}},
        {u"/tmp/a\u0085b"_s, {}, {}},
        {u"http://"_s, {}, {}},
        {u"http://[::1/x"_s, {}, {}},
        {u"file:relative.m3u"_s, {}, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const auto target = openTargetFromText(c.text, c.folder);
        ASSERT_EQ(target.ok(), !c.url.isEmpty()) << target.error().message.toStdString();
        if (target)
            EXPECT_EQ(target.value().toString(QUrl::FullyEncoded), c.url);
        else
            EXPECT_FALSE(target.error().message.isEmpty());
    }
}

TEST(OpenTarget, RefusalMessages)
{
    const struct
    {
        QString text;
        QString message;
    } cases[] = {
        {u"ftp://x"_s, u"cannot open \"ftp://x\": only http, https, mms, rtsp, rtmp and file "
                       u"addresses are played"_s},
        // The message goes to a terminal: no password, no raw control character.
        {u"ftp://me:secret@x/"_s, u"cannot open \"ftp://me@x/\": only http, https, mms, rtsp, "
                                  u"rtmp and file addresses are played"_s},
        {u"/a\u001b[2Jb"_s, u"cannot open \"/a?[2Jb\": it holds a control character"_s},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const auto target = openTargetFromText(c.text, u"/w"_s);
        ASSERT_FALSE(target.ok());
        EXPECT_EQ(target.error().message, c.message);
    }
}

TEST(OpenTarget, FromMime)
{
    const struct
    {
        QList<QUrl> urls;
        QString text;
        QStringList expected;
    } cases[] = {
        {{QUrl(u"http://a.example/1"_s), QUrl(u"ftp://b/"_s), QUrl(u"file:///x/y.pls"_s)},
         {},
         {u"http://a.example/1"_s, u"file:///x/y.pls"_s}},
        // The URLs win over the text that comes with them.
        {{QUrl(u"rtsp://c.example/s"_s)}, u"http://ignored.example/"_s, {u"rtsp://c.example/s"_s}},
        // A stray word is no file: a drop has no working folder.
        {{},
         u"http://a.example/1\r\n\n  ftp://b\nrelative.m3u\n /abs/x.pls \n"_s,
         {u"http://a.example/1"_s, u"file:///abs/x.pls"_s}},
    };
    for (const auto &c : cases) {
        QMimeData mime;
        if (!c.urls.isEmpty())
            mime.setUrls(c.urls);
        if (!c.text.isEmpty())
            mime.setText(c.text);
        QStringList got;
        for (const QUrl &url : mavrel::openTargetsFromMime(mime))
            got.append(url.toString());
        EXPECT_EQ(got, c.expected);
    }
}

TEST(OpenTarget, Name)
{
    const struct
    {
        QString url;
        QString name;
    } cases[] = {
        {u"file:///music/My%20List.m3u"_s, u"My List.m3u"_s},
        {u"file:///"_s, u"/"_s},
        {u"http://user:pw@x.example/live.m3u8?token=abc#t"_s, u"http://x.example/live.m3u8"_s},
        {u"rtsp://admin@cam.example:554/s"_s, u"rtsp://cam.example:554/s"_s},
    };
    for (const auto &c : cases)
        EXPECT_EQ(mavrel::openTargetName(QUrl(c.url)), c.name) << c.url.toStdString();
}

} // namespace
