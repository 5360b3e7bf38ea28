#pragma once
// The kind codes of Traduzioni that the program names (types, roles and
// kinds of link), the class bits of Traduzioni.Tipo, and the checks on
// them. The rows themselves come with the template (template/traduzioni.tsv).
#include <array>

namespace tipi {

template <std::size_t N>
constexpr bool contiene(const std::array<int, N>& codici, int tipo)
{
    for (int c : codici)
        if (c == tipo)
            return true;
    return false;
}

// ---- Class bits: the editor whose list of kinds offers the code ----
inline constexpr int InseribileArchivio = 1;
inline constexpr int InseribileRegistro = 2;
inline constexpr int InseribileVoceBattesimo = 4;
inline constexpr int InseribileVoceMatrimonio = 8;
inline constexpr int InseribileVoceMorte = 16;
inline constexpr int InseribileIndividuo = 256;
inline constexpr int InseribileFamiglia = 512;
inline constexpr int InseribileEvento = 1024;
inline constexpr int InseribileOperatore = 2048;
inline constexpr int InseribileLuogoRecapito = 4096; // address and contact-data editors alike

// ---- Register types (rows whose Tipo is 0) ----
inline constexpr int RegistroBattesimi = 9;
inline constexpr int RegistroMatrimoni = 10;
inline constexpr int RegistroMorti = 11;
inline constexpr std::array TipiRegistro{RegistroBattesimi, RegistroMatrimoni, RegistroMorti};
constexpr bool TipoRegistro(int tipo) { return contiene(TipiRegistro, tipo); }

// ---- Persons ----
// The roles a person has in the entry itself.
inline constexpr int RuoloTitolare = 1;
inline constexpr int RuoloTestimone = 2;
inline constexpr int RuoloPadrino = 3;
inline constexpr int RuoloMadrina = 4;
inline constexpr int RuoloCelebrante = 5;
inline constexpr int RuoloLevatrice = 34;
inline constexpr int RuoloDichiarante = 40;
inline constexpr std::array RuoliDellaVoce{RuoloTitolare, RuoloTestimone, RuoloPadrino, RuoloMadrina,
                                           RuoloCelebrante, RuoloLevatrice, RuoloDichiarante};
constexpr bool RuoloDellaVoce(int tipo) { return contiene(RuoliDellaVoce, tipo); }

// The roles of the spouses (of a family of type FamigliaConiuge) and the
// parents (of type FamigliaGenitori) created from a family editor; the role
// fixes the sex of the new person.
inline constexpr int ConiugeMaschio = 6;
inline constexpr int ConiugeFemmina = 7;
inline constexpr int GenitoreMaschio = 36;
inline constexpr int GenitoreFemmina = 37;
inline constexpr std::array Coniugi{ConiugeMaschio, ConiugeFemmina, GenitoreMaschio, GenitoreFemmina};
constexpr bool CategoriaConiuge(int tipo) { return contiene(Coniugi, tipo); }
constexpr bool Maschio(int coniuge) { return coniuge == ConiugeMaschio || coniuge == GenitoreMaschio; }

// Every person an entry lists: its own roles, and the spouses and parents
// created from its families, who belong to the entry too. The family editor
// creates only the latter and the roles; the entry editor opens them all.
constexpr bool CategoriaPersona(int tipo) { return RuoloDellaVoce(tipo) || CategoriaConiuge(tipo); }

// ---- Families ----
inline constexpr int FamigliaConiuge = 8;   // the person is a spouse or a parent
inline constexpr int FamigliaGenitori = 35; // the family of the person's parents
constexpr bool CategoriaFamiglia(int tipo) { return tipo == FamigliaConiuge || tipo == FamigliaGenitori; }

// ---- Events ----
// Residence is an event of a family and of a person.
inline constexpr int EventoMatrimonio = 18;
inline constexpr int EventoPubblicazioni = 19;
inline constexpr int EventoResidenza = 39;
inline constexpr std::array EventiFamiglia{EventoMatrimonio, EventoPubblicazioni, EventoResidenza};
constexpr bool EventoFamiglia(int tipo) { return contiene(EventiFamiglia, tipo); }

inline constexpr int EventoNascita = 20;
inline constexpr int EventoBattesimo = 21;
inline constexpr int EventoCresima = 22;
inline constexpr int EventoPrimaComunione = 23;
inline constexpr int EventoProfessione = 24;
inline constexpr int EventoTitolo = 25;
inline constexpr int EventoMorte = 26;
inline constexpr int EventoSepoltura = 27;
inline constexpr int EventoEmigrazione = 28;
inline constexpr int EventoImmigrazione = 29;
inline constexpr int EventoServizioMilitare = 30;
inline constexpr int EventoCensimento = 31;
inline constexpr int EventoTestamento = 32;
inline constexpr int EventoIstruzione = 33;
inline constexpr int EventoReligione = 38;
inline constexpr int EventoRiconoscimento = 46;
inline constexpr int EventoLegittimazione = 47;
inline constexpr std::array EventiPersona{
    EventoNascita, EventoBattesimo, EventoCresima, EventoPrimaComunione, EventoProfessione,
    EventoTitolo, EventoMorte, EventoSepoltura, EventoEmigrazione, EventoImmigrazione,
    EventoServizioMilitare, EventoCensimento, EventoTestamento, EventoIstruzione, EventoReligione,
    EventoResidenza, EventoRiconoscimento, EventoLegittimazione};
constexpr bool EventoPersona(int tipo) { return contiene(EventiPersona, tipo); }

// ---- The kinds every editor's panel shares ----
inline constexpr int AllegatoNota = 12;
inline constexpr int AllegatoTestoRiportato = 13;
inline constexpr int AllegatoFile = 14;
inline constexpr int OperatoreContatto = 41;
inline constexpr int OperatoreTrascrittore = 42;
inline constexpr int Luogo = 43;    // a postal address (Luoghi)
inline constexpr int Recapito = 44; // contact data (Comunicazioni)

constexpr bool CategoriaTesto(int tipo) { return tipo == AllegatoNota || tipo == AllegatoTestoRiportato; }
constexpr bool CategoriaFile(int tipo) { return tipo == AllegatoFile; }
constexpr bool CategoriaOperatore(int tipo) { return tipo == OperatoreContatto || tipo == OperatoreTrascrittore; }
constexpr bool CategoriaLuogo(int tipo) { return tipo == Luogo; }
constexpr bool CategoriaRecapito(int tipo) { return tipo == Recapito; }

// ---- How the operator editor opens (TipoOperatore) ----
// Besides the two operator kinds, which open a record of that kind, two
// values of the log-in dialog that are no codes of the table.
inline constexpr int ApreNuovoTrascrittore = 0;
inline constexpr int ApreTrascrittoreProprio = 1;

} // namespace tipi
