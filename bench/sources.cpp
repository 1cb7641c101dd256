#include "sources.h"

#include <cstdio>
#include <stdexcept>
#include <vector>

#include "fixtures/pcboard.h"
#include "fixtures/telegard.h"
#include "fixtures/users_bbs.h"
#include "fixtures/wildcat.h"
#include "support/record_bytes.h"

namespace bench {

namespace {

// Every user is "MEMBER <n>", so that the name index has distinct entries.
std::string member(int n) { return "MEMBER " + std::to_string(n); }

void write_config(const std::string& dir, const std::string& program, const std::string& lines) {
  std::FILE* file = std::fopen((dir + "/" + program + ".CFG").c_str(), "wb");
  if (file == nullptr) throw std::runtime_error("cannot write " + program + ".CFG");
  std::fputs(lines.c_str(), file);
  std::fclose(file);
}

// No inactivity limit, the source levels, no flags.
constexpr const char* kStandardConfig = "0\r\n0\r\n\r\n\r\n\r\n\r\n\r\n\r\n0\r\n";

// Cycles through the sample users, renamed one by one.
template <typename User, typename Rename>
std::vector<User> many(const std::vector<User>& sample, int users, Rename rename) {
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
  fixtures::write_pcboard_users(dir + "/USERS", many<fixtures::PcboardUser>({user}, users,
                                    [](auto& u, const std::string& name) { u.name = name; }));
}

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

// SuperBBS: USERS.BBS and, record for record, SUSERS.BBS with the same name as handle.
void mervolt(const std::string& dir, int users) {
  const std::vector<fixtures::UsersBbsUser> main_records =
      many<fixtures::UsersBbsUser>({fixtures::users_bbs_sample_sysop()}, users,
                                   [](auto& u, const std::string& name) { u.name = name; });
  const std::vector<fixtures::SusersUser> extra_records =
      many<fixtures::SusersUser>({fixtures::SusersUser{}}, users,
                                 [](auto& u, const std::string& name) { u.handle = name; });
  support::write_bytes_file(dir + "/USERS.BBS", fixtures::users_bbs_file(main_records));
  support::write_bytes_file(dir + "/SUSERS.BBS", fixtures::susers_file(extra_records));
}

// The WildCat count holds the made-up sysop entry too.
void breskel(const std::string& dir, int users) {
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

struct Builder {
  const char* program;
  void (*write)(const std::string& dir, int users);
  const char* config;
};

const Builder kBuilders[] = {
    {"TALQUIN", talquin, kStandardConfig},
    {"DUNMARO", dunmaro, kStandardConfig},
    {"GILVORN", gilvorn, kStandardConfig},
    {"BRESKEL", breskel, kStandardConfig},
    {"KELDRIM", keldrim, kStandardConfig},
    {"MERVOLT", mervolt, kStandardConfig},
};

}  // namespace

bool write_source(const std::string& program, const std::string& dir, int users) {
  for (const Builder& builder : kBuilders) {
    if (program != builder.program) continue;
    builder.write(dir, users);
    write_config(dir, program, builder.config);
    return true;
  }
  return false;
}

}  // namespace bench
