/*
 * Makes the input a converter is timed on. write_source looks the program up in kBuilders, runs
 * its builder to write the user file or files, then adds the configuration. The builders fill a
 * list of user structs, chiefly through many and the helpers on top of it, have a fixture function
 * lay out the records, and write them into dir, which must already exist. File names such as
 * USERS.DAT and USER.LST repeat between programs, so two programs need separate directories.
 */
#include "sources.h"

#include <cstdio>
#include <stdexcept>
#include <vector>

#include "fixture_builders/gap.h"
#include "fixture_builders/maximus.h"
#include "fixture_builders/pcboard.h"
#include "fixture_builders/rbbs.h"
#include "fixture_builders/remote_access2.h"
#include "fixture_builders/roboboard.h"
#include "fixture_builders/searchlight.h"
#include "fixture_builders/spitfire.h"
#include "fixture_builders/telegard.h"
#include "fixture_builders/tribbs.h"
#include "fixture_builders/turboard.h"
#include "fixture_builders/ultrabbs.h"
#include "fixture_builders/users_bbs.h"
#include "fixture_builders/vbbs.h"
#include "fixture_builders/wildcat.h"
#include "fixture_builders/wwiv.h"
#include "support/record_bytes.h"

namespace bench {

namespace {

// Every user is "MEMBER <n>", so that the name index has distinct entries.
std::string member(int n) { return "MEMBER " + std::to_string(n); }

// The file is named after the program, as in BRESKEL.CFG, and binary mode keeps the \r\n endings
// as given. Failure to open it throws; BENCH calls this in a forked child without a handler, so
// that ends the child and not the benchmark.
void write_config(const std::string& dir, const std::string& program, const std::string& lines) {
  std::FILE* file = std::fopen((dir + "/" + program + ".CFG").c_str(), "wb");
  if (file == nullptr) throw std::runtime_error("cannot write " + program + ".CFG");
  std::fputs(lines.c_str(), file);
  std::fclose(file);
}

// No inactivity limit, the source levels, no flags; read under any of the three layouts, the
// lines a layout does not have are empty or 0 as well.
constexpr const char* kConfig = "0\r\n0\r\n\r\n\r\n\r\n\r\n\r\n\r\n0\r\n";

// Cycles through the sample users, renamed one by one.
template <typename User, typename Rename>
std::vector<User> many(const std::vector<User>& sample, int users, Rename rename) {
  // With a sample of 3, n = 4 copies sample[1] and names it MEMBER 4. The sample must not be
  // empty, since its size is the divisor, and users must not be negative, since reserve takes it
  // as unsigned; 0 gives an empty list.
  std::vector<User> all;
  all.reserve(static_cast<std::size_t>(users));
  for (int n = 0; n < users; ++n) {
    User user = sample[static_cast<std::size_t>(n) % sample.size()];
    rename(user, member(n));
    all.push_back(user);
  }
  return all;
}

void talquin(const std::string& dir, int users) {
  fixtures::PcboardUser user;
  user.last_on = "951231";
  // A braced list gives the compiler nothing to deduce User from, hence the explicit template
  // argument here and in the other one-user samples.
  fixtures::write_pcboard_users(dir + "/USERS", many<fixtures::PcboardUser>({user}, users,
                                    [](auto& u, const std::string& name) { u.name = name; }));
}

// A template because Telegard 2.7 and 2.5 have separate user structs. Both names are set: DUNMARO
// indexes by the real name, so that one must differ between users too.
template <typename User>
std::vector<User> telegard_users(int users) {
  return many<User>({fixtures::telegard_sample_sysop<User>()}, users,
                    [](auto& u, const std::string& name) { u.user_name = u.real_name = name; });
}

void dunmaro(const std::string& dir, int users) {
  support::write_bytes_file(dir + "/USER.LST",
                            fixtures::telegard27_user_lst(telegard_users<fixtures::Telegard27User>(users)));
}

void gilvorn(const std::string& dir, int users) {
  support::write_bytes_file(dir + "/USER.LST",
                            fixtures::telegard25_user_lst(telegard_users<fixtures::Telegard25User>(users)));
}

// The WildCat count holds the made-up sysop entry too.
void breskel(const std::string& dir, int users) {
  // For 9000 users this writes 8999 records; BRESKEL makes up entry 0 itself. For 1 user the list
  // is empty.
  support::write_bytes_file(
      dir + "/allusers.dat",
      fixtures::wildcat3_allusers(many(fixtures::wildcat3_sample_users(), users - 1,
                                       [](auto& u, const std::string& name) { u.name = name; })));
}

void keldrim(const std::string& dir, int users) {
  support::write_bytes_file(
      dir + "/USERFILE.DAT",
      fixtures::wildcat2_userfile(many(fixtures::wildcat2_sample_users(), users - 1,
                                       [](auto& u, const std::string& name) { u.name = name; })));
}

// Sources whose users need nothing but a name: `User` default-constructed, `name` set.
template <typename User>
std::vector<User> named(int users, std::string User::*name) {
  // The pointer to member lets one function serve structs whose name field is user_name,
  // first_name or name, and User is deduced from it.
  return many<User>({User{}}, users, [name](User& u, const std::string& text) { u.*name = text; });
}

// For structs with both user_name and real_name. User appears in no parameter, so callers must
// spell it out.
template <typename User>
std::vector<User> same_names(int users) {
  return many<User>({User{}}, users,
                    [](User& u, const std::string& text) { u.user_name = u.real_name = text; });
}

void foxmere(const std::string& dir, int users) {
  support::write_bytes_file(dir + "/USER.LST", fixtures::wwiv_user_lst(same_names<fixtures::WwivUser>(users)));
}

// The name matters beyond the index: CALDERN takes a record without one for a deleted user and
// would pass it over.
void caldern(const std::string& dir, int users) {
  support::write_bytes_file(dir + "/MAINU.DEF",
                            fixtures::rbbs_mainu_def(named(users, &fixtures::RbbsUser::user_name)));
}

void jorvane(const std::string& dir, int users) {
  // Both files come from one list, so that they describe the same users in the same order.
  const std::vector<fixtures::RoboUser> all = same_names<fixtures::RoboUser>(users);
  support::write_bytes_file(dir + "/ROBOUSR1.DAT", fixtures::robousr1_file(all));
  support::write_bytes_file(dir + "/ROBOUSR2.DAT", fixtures::robousr2_file(all));
}

void tirmond(const std::string& dir, int users) {
  support::write_bytes_file(dir + "/USERS.DAT",
                            fixtures::gap_users_file(named(users, &fixtures::GapUser::first_name)));
}

void lostarn(const std::string& dir, int users) {
  support::write_bytes_file(
      dir + "/USER.SL2",
      fixtures::searchlight_user_file(named(users, &fixtures::SearchlightUser::user_name)));
}

// VbbsUser calls its first name field alias, so same_names does not fit.
void quorvel(const std::string& dir, int users) {
  support::write_bytes_file(
      dir + "/USERFILE.DAT",
      fixtures::vbbs_user_file(many<fixtures::VbbsUser>(
          {fixtures::VbbsUser{}}, users,
          [](auto& u, const std::string& name) { u.alias = u.real_name = name; })));
}

void tribbs(const std::string& dir, int users) {
  support::write_bytes_file(dir + "/USERS.DAT",
                            fixtures::tribbs_users_file(named(users, &fixtures::TribbsUser::user_name)));
}

void wendrix(const std::string& dir, int users) {
  support::write_bytes_file(
      dir + "/SFUSERS.DAT",
      fixtures::spitfire_users_file(named(users, &fixtures::SpitfireUser::user_name)));
}

void morvath(const std::string& dir, int users) {
  support::write_bytes_file(dir + "/USERS.DAT",
                            fixtures::ultra_users_dat(named(users, &fixtures::UltraUser::name)));
}

void haspelt(const std::string& dir, int users) {
  support::write_bytes_file(dir + "/USERS.DAT",
                            fixtures::turboard_users_dat(same_names<fixtures::TurboardUser>(users)));
}

// Serves PELKARN directly and is the first step of mervolt and zebrant, so a change here alters
// the sources of three programs.
void users_bbs(const std::string& dir, int users) {
  support::write_bytes_file(dir + "/USERS.BBS",
                            fixtures::users_bbs_file(named(users, &fixtures::UsersBbsUser::name)));
}

void mervolt(const std::string& dir, int users) {
  users_bbs(dir, users);
  // Default entries, as many as USERS.BBS has users; the names are set in USERS.BBS alone. zebrant
  // does the same with its second file.
  support::write_bytes_file(dir + "/SUSERS.BBS", fixtures::susers_file(
                                                     std::vector<fixtures::SusersUser>(users)));
}

void zebrant(const std::string& dir, int users) {
  users_bbs(dir, users);
  support::write_bytes_file(dir + "/USERSXI.BBS", fixtures::users_xi_file(
                                                      std::vector<fixtures::UsersXiUser>(users)));
}

void solvank(const std::string& dir, int users) {
  support::write_bytes_file(
      dir + "/USERS.BBS",
      fixtures::remote_access2_users_bbs(named(users, &fixtures::RemoteAccess2User::user_name)));
}

void naldove(const std::string& dir, int users) {
  support::write_bytes_file(dir + "/USER.BBS",
                            fixtures::maximus_user_bbs(named(users, &fixtures::MaximusUser::user_name)));
}

struct Builder {
  const char* program;
  void (*write)(const std::string& dir, int users);
};

// The names must equal the converters' program_name exactly, since BENCH passes that text to
// write_source. A converter without a row is reported as having no source builder and is not
// timed. VASKOLD and YARLOCK share one builder.
const Builder kBuilders[] = {
    {"TALQUIN", talquin}, {"DUNMARO", dunmaro}, {"GILVORN", gilvorn}, {"BRESKEL", breskel},
    {"KELDRIM", keldrim}, {"FOXMERE", foxmere}, {"CALDERN", caldern}, {"JORVANE", jorvane},
    {"TIRMOND", tirmond}, {"LOSTARN", lostarn}, {"QUORVEL", quorvel}, {"VASKOLD", tribbs},
    {"YARLOCK", tribbs},  {"WENDRIX", wendrix}, {"MORVATH", morvath}, {"HASPELT", haspelt},
    {"PELKARN", users_bbs}, {"MERVOLT", mervolt}, {"ZEBRANT", zebrant}, {"SOLVANK", solvank},
    {"NALDOVE", naldove},
};

}  // namespace

bool write_source(const std::string& program, const std::string& dir, int users) {
  for (const Builder& builder : kBuilders) {
    if (program != builder.program) continue;
    builder.write(dir, users);
    write_config(dir, program, kConfig);
    return true;
  }
  // No row matched, and nothing has been written to dir.
  return false;
}

}  // namespace bench
