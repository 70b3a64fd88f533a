#pragma once
// Takes the URLs the desktop would open, so that a test opens nothing for real.
#include <QList>
#include <QObject>
#include <QUrl>

class UrlSink : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    void open(const QUrl& url) { urls << url; }
};
