// The program's own editors by form name. This file is linked into every
// program as an object library, so the list is given before main runs.
#include "editors/common/ApriFinestra.h"
#include "editors/contacts/fmLuogo.h"
#include "editors/contacts/fmOperatore.h"
#include "editors/contacts/fmRecapito.h"
#include "editors/people/fmEvento.h"
#include "editors/people/fmFamiglia.h"
#include "editors/people/fmIndividuo.h"
#include "editors/sources/fmArchivio.h"
#include "editors/sources/fmRegistro.h"
#include "editors/sources/fmVoce.h"

namespace modLorvane {

namespace {

std::unique_ptr<SchedaRecord> schedaPropria(const QString& nomeForm)
{
    if (nomeForm == QLatin1String("fmArchivio"))
        return std::make_unique<fmArchivio>();
    if (nomeForm == QLatin1String("fmRegistro"))
        return std::make_unique<fmRegistro>();
    if (nomeForm == QLatin1String("fmVoce"))
        return std::make_unique<fmVoce>();
    if (nomeForm == QLatin1String("fmOperatore"))
        return std::make_unique<fmOperatore>();
    if (nomeForm == QLatin1String("fmLuogo"))
        return std::make_unique<fmLuogo>();
    if (nomeForm == QLatin1String("fmRecapito"))
        return std::make_unique<fmRecapito>();
    if (nomeForm == QLatin1String("fmIndividuo"))
        return std::make_unique<fmIndividuo>();
    if (nomeForm == QLatin1String("fmFamiglia"))
        return std::make_unique<fmFamiglia>();
    if (nomeForm == QLatin1String("fmEvento"))
        return std::make_unique<fmEvento>();
    return nullptr;
}

const bool impostate = (ImpostaSchedeProprie(schedaPropria), true);

} // namespace

} // namespace modLorvane
