#include <gtest/gtest.h>

#include <dlfcn.h>

namespace {

// libcurl brings GnuTLS in (its RTMP and LDAP support); GnuTLS asks the program, through the
// dynamic linker, whether to skip the start it makes as it loads. The answer that call finds is
// the program's, not GnuTLS's own default (which says "start").
TEST(CurlStart, GnutlsLoadedWithLibcurlFindsTheProgramsAnswerToSkipItsStart)
{
    void* gnutls = dlopen("libgnutls.so.30", RTLD_NOW | RTLD_NOLOAD);
    if (!gnutls) GTEST_SKIP() << "this libcurl does not bring GnuTLS in";
    using Skip = int (*)();
    auto found = reinterpret_cast<Skip>(dlsym(RTLD_DEFAULT, "_gnutls_global_init_skip"));
    auto own = reinterpret_cast<Skip>(dlsym(gnutls, "_gnutls_global_init_skip"));
    ASSERT_NE(found, nullptr);
    EXPECT_NE(found, own) << "GnuTLS's call reaches its own default";
    EXPECT_NE(found(), 0);
    if (own) {
        EXPECT_EQ(own(), 0); // what the process would have done without the program's answer
    }
    dlclose(gnutls);
}

} // namespace
