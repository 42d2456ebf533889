// The lParam words of key and mouse messages.

#include "native/qxmessagedata.h"

#include <QTest>

class MessageDataTest : public QObject
{
    Q_OBJECT
private slots:
    void keyData_data();
    void keyData();
    void point_data();
    void point();
};

void MessageDataTest::keyData_data()
{
    QTest::addColumn<int>("virtualKey");
    QTest::addColumn<quint32>("lParam");
    // Repeat count 1, set-1 scan code in bits 16-23, every flag 0.
    QTest::newRow("A") << 0x41 << 0x001E0001u;
    QTest::newRow("Z") << 0x5A << 0x002C0001u;
    QTest::newRow("M") << 0x4D << 0x00320001u;
    QTest::newRow("1") << 0x31 << 0x00020001u;
    QTest::newRow("0") << 0x30 << 0x000B0001u;
    QTest::newRow("return") << 0x0D << 0x001C0001u;
    QTest::newRow("escape") << 0x1B << 0x00010001u;
    QTest::newRow("space") << 0x20 << 0x00390001u;
    QTest::newRow("back space") << 0x08 << 0x000E0001u;
    QTest::newRow("tab") << 0x09 << 0x000F0001u;
    QTest::newRow("shift") << 0x10 << 0x002A0001u;
    QTest::newRow("control") << 0x11 << 0x001D0001u;
    QTest::newRow("left, without extended bit") << 0x25 << 0x004B0001u;
    QTest::newRow("delete, without extended bit") << 0x2E << 0x00530001u;
    QTest::newRow("F1") << 0x70 << 0x003B0001u;
    QTest::newRow("F12") << 0x7B << 0x00580001u;
    QTest::newRow("keypad 0") << 0x60 << 0x00520001u;
    QTest::newRow("character 'a' read as a key code") << 0x61 << 0x004F0001u;
    QTest::newRow("no key") << 0x07 << 0x00000001u;
}

void MessageDataTest::keyData()
{
    QFETCH(int, virtualKey);
    QFETCH(quint32, lParam);
    QCOMPARE(QxMessageData::keyData(virtualKey), lParam);
}

void MessageDataTest::point_data()
{
    QTest::addColumn<int>("x");
    QTest::addColumn<int>("y");
    QTest::addColumn<quint32>("lParam");
    QTest::newRow("10,20") << 10 << 20 << 20u * 65536u + 10u;
    QTest::newRow("origin") << 0 << 0 << 0u;
    QTest::newRow("large") << 1919 << 1079 << (1079u << 16) + 1919u;
    QTest::newRow("negative x keeps its 16 bits") << -1 << 5 << 0x0005FFFFu;
}

void MessageDataTest::point()
{
    QFETCH(int, x);
    QFETCH(int, y);
    QFETCH(quint32, lParam);
    QCOMPARE(QxMessageData::point(x, y), lParam);
    QCOMPARE(QxMessageData::unpackPoint(lParam), QPoint(x, y));
}

QTEST_APPLESS_MAIN(MessageDataTest)
#include "tst_qxmessagedata.moc"
