// A P-256 private key of no account, for the runs that sign a token exchange without checking
// the signature.
#pragma once

namespace vlx::test {

inline constexpr const char* kSigningKey = "-----BEGIN PRIVATE KEY-----\n"
                                           "MIGHAgEAMBMGByqGSM49AgEGCCqGSM49AwEHBG0wawIBAQQgsKtaDXHRedhFms2C\n"
                                           "GzWSq08buQoZAua+FQWOr1deZxWhRANCAARi+57aeirG/J7MyngCxdTbCrD3bzHM\n"
                                           "zLCjzES3EWF51Yj30MCozErGCD+yfUWeklsWUy9MPuHWr+OrKyhUK+1P\n"
                                           "-----END PRIVATE KEY-----\n";

}  // namespace vlx::test
