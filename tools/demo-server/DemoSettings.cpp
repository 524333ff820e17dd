/*
 * Rewrites the remembered server list in an INI file: the stored string is split and unquoted, the
 * given address goes first, and the rest follows without repeating it.
 */
#include "tools/demo-server/DemoSettings.h"

#include <QSettings>
#include <QStringList>

namespace demo {
namespace {
// The terminal's list: quoted addresses joined by semicolons, newest first.
const QString kListKey = QStringLiteral("TCPpath");

QString Unquoted(QString item) {
    if (item.size() >= 2 &&
        (item.startsWith(QLatin1Char('"')) || item.startsWith(QLatin1Char('\'')))) {
        const QChar quote = item[0];
        item = item.mid(1, item.size() - 2);
        // Inside the quotes a doubled quote stands for one, so "a""b" becomes a"b.
        item.replace(QString(2, quote), QString(quote));
    }
    return item;
}
}  // namespace

bool RememberAddress(const QString& iniPath, const QString& address, QString& error) {
    QSettings settings(iniPath, QSettings::IniFormat);
    QStringList items{address};
    const QString stored = settings.value(kListKey).toString();
    if (!stored.isEmpty()) {
        for (const QString& part : stored.split(QLatin1Char(';'))) {
            const QString item = Unquoted(part);
            // Skips another spelling of the same address in upper or lower case, so repeated runs
            // do not lengthen the list.
            if (!item.isEmpty() && item.compare(address, Qt::CaseInsensitive) != 0) items << item;
        }
    }
    settings.setValue(kListKey,
                      QLatin1Char('"') + items.join(QStringLiteral("\";\"")) + QLatin1Char('"'));
    // Forces the write now, because status() can report a failed write only after it was tried.
    settings.sync();
    if (settings.status() != QSettings::NoError) {
        error = QStringLiteral("cannot write %1").arg(iniPath);
        return false;
    }
    return true;
}

}  // namespace demo
