// Fields: the values of the current row, read and assigned.
#include "platform/ado_recordset.h"

namespace ado {

QString Field::Name() const
{
    rs_->d->checkIndex(index_);
    return rs_->d->columns[size_t(index_)].name;
}

// The declared type decides when there is one. A computed column has none, so the type of an
// actual value is used: first the pending one, then the current row's, then the first cached value
// that is not NULL.
FieldType Field::Type() const
{
    Recordset::Impl* d = rs_->d.get();
    d->checkIndex(index_);
    const Column& c = d->columns[size_t(index_)];
    if (c.declared)
        return *c.declared;
    // A computed column: the type of its value.
    QVariant v;
    if (d->open) {
        const auto p = d->pending.find(index_);
        if (p != d->pending.end())
            v = p->second;
        else if (d->edit != Recordset::Impl::Edit::New) {
            if (const Row* r = d->currentRow())
                v = r->at(size_t(index_));
        }
        // Only rows already cached are searched; nothing is fetched here. If they are all NULL, v
        // stays invalid and the switch answers Text.
        for (size_t i = 0; !v.isValid() && i < d->rows.size(); ++i)
            v = d->rows[i].at(size_t(index_));
    }
    switch (v.typeId()) {
    case QMetaType::LongLong:
        return FieldType::Integer;
    case QMetaType::Double:
        return FieldType::Double;
    case QMetaType::QByteArray:
        return FieldType::Bytes;
    default:
        return FieldType::Text;
    }
}

bool Field::IsTableColumn() const
{
    rs_->d->checkIndex(index_);
    return !rs_->d->columns[size_t(index_)].table.isEmpty();
}

QString Field::BaseTable() const
{
    rs_->d->checkIndex(index_);
    return rs_->d->columns[size_t(index_)].table;
}

QVariant Field::Value() const
{
    Recordset::Impl* d = rs_->d.get();
    const QVariant st = d->storageValue(index_);
    return present(d->columns[size_t(index_)], st);
}

void Field::setValue(const QVariant& v)
{
    Recordset::Impl* d = rs_->d.get();
    d->requireWritable();
    d->checkIndex(index_);
    // The value is converted before beginEdit, so one that the column refuses throws without
    // having started an edit.
    const QVariant st = toColumnStorage(d->columns[size_t(index_)], v);
    d->beginEdit();
    d->pending[index_] = st;
}

void Field::AppendChunk(const QByteArray& bytes)
{
    Recordset::Impl* d = rs_->d.get();
    d->requireWritable();
    d->checkIndex(index_);
    const Column& c = d->columns[size_t(index_)];
    // A column without a declared type accepts chunks too.
    if (c.declared && *c.declared != FieldType::Text && *c.declared != FieldType::Bytes)
        throw Error(Kind::Conversion,
                    QStringLiteral("Il campo %1 non accetta un valore lungo.").arg(c.name));
    d->beginEdit();
    d->appendBytes(index_, bytes);
}

// A character outside the BMP cut in two by the chunks is put together
// again before it is encoded.
void Field::AppendChunk(const QString& text)
{
    Recordset::Impl* d = rs_->d.get();
    d->requireWritable();
    d->checkIndex(index_);
    QString t = text;
    const auto c = d->carried.find(index_);
    if (c != d->carried.end()) {
        // The half kept from the chunk before goes in front, and its entry is erased so that it is
        // not added twice.
        t.prepend(c->second);
        d->carried.erase(c);
    }
    // If a chunk ends in the first half of a pair, the half waits in carried. For example, "a"
    // plus D83D appends "a"; when DE00 plus "b" follows, the pair is encoded whole. A half still
    // waiting at the end is appended by Recordset::Impl::update.
    if (!t.isEmpty() && t.back().isHighSurrogate()) {
        // This runs even when nothing is left before the half, because the call also begins the
        // edit.
        AppendChunk(t.left(t.size() - 1).toUtf8());
        d->carried[index_] = t.back();
        return;
    }
    AppendChunk(t.toUtf8());
}

QString Field::Text() const
{
    return storageText(rs_->d->storageValue(index_));
}

} // namespace ado
