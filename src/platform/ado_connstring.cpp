// Connection strings: their keys and values.
#include "platform/ado_internal.h"

namespace ado {

// Keys are compared ignoring case; a value runs to the next ';' and is kept
// exactly (a path may hold spaces, accents and quotes). A value that holds a
// ';' is written between double quotes, a quote inside it doubled.
ConnectionParts parseConnectionString(const QString& cs)
{
    ConnectionParts p;
    int i = 0;
    const int n = cs.size();
    while (i < n) {
        const int eq = cs.indexOf(QLatin1Char('='), i);
        const int semi = cs.indexOf(QLatin1Char(';'), i);
        if (eq < 0)
            break;
        if (semi >= 0 && semi < eq) { // a part without '='
            i = semi + 1;
            continue;
        }
        const QString key = cs.mid(i, eq - i).simplified();
        QString value;
        i = eq + 1;
        if (i < n && cs[i] == QLatin1Char('"')) {
            for (++i; i < n; ++i) {
                if (cs[i] == QLatin1Char('"')) {
                    if (i + 1 < n && cs[i + 1] == QLatin1Char('"')) {
                        value += QLatin1Char('"');
                        ++i;
                        continue;
                    }
                    ++i;
                    break;
                }
                value += cs[i];
            }
            const int end = cs.indexOf(QLatin1Char(';'), i);
            i = end < 0 ? n : end + 1;
        } else {
            const int end = cs.indexOf(QLatin1Char(';'), i);
            value = cs.mid(i, end < 0 ? -1 : end - i);
            i = end < 0 ? n : end + 1;
        }
        if (sameText(key, QStringLiteral("Provider"))) {
            p.provider = value.trimmed();
            p.hasProvider = true;
        } else if (sameText(key, QStringLiteral("Data Source"))) {
            p.dataSource = value;
        } else if (sameText(key, QStringLiteral("Jet OLEDB:Database Password"))) {
            p.password = value;
        }
        // Jet OLEDB:Engine Type and any other key change nothing here.
    }
    return p;
}

void checkProvider(const QString& provider)
{
    if (!provider.isEmpty() && !sameText(provider, QLatin1String(JetProvider)))
        throw Error(Kind::Other,
                    QStringLiteral("Il fornitore di dati \"%1\" non è supportato.").arg(provider));
}

QString ConnectionValue(const QString& value)
{
    if (!value.contains(QLatin1Char(';')) && !value.startsWith(QLatin1Char('"')))
        return value;
    QString q = value;
    q.replace(QLatin1String("\""), QLatin1String("\"\""));
    return QLatin1Char('"') + q + QLatin1Char('"');
}

} // namespace ado
