#include <gtest/gtest.h>

#include "SigningKey.h"
#include "update/PatchSignature.h"

namespace {

std::string Digest(const std::string& bytes) {
  PatchSignature::Sha256 sha;
  sha.Update(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  return sha.FinalHex();
}

}  // namespace

TEST(PatchSignature, AClientWithTheOldAndTheNewKeyAcceptsBothAndNothingElse) {
  const std::string oldKey = QuonTest::NewSigningKey(), newKey = QuonTest::NewSigningKey();
  std::string error;
  const std::vector<std::string> keys = {PatchSignature::PublicKeyHex(oldKey, error).value(),
                                         PatchSignature::PublicKeyHex(newKey, error).value()};
  const std::string message = PatchSignature::Message(7, 6, Digest("package bytes"));
  for (const std::string* pem : {&oldKey, &newKey}) {
    EXPECT_TRUE(PatchSignature::Verify(keys, message, PatchSignature::Sign(*pem, message, error).value()));
  }
  const std::string stranger = PatchSignature::Sign(QuonTest::NewSigningKey(), message, error).value();
  EXPECT_FALSE(PatchSignature::Verify(keys, message, stranger));
  const std::string good = PatchSignature::Sign(newKey, message, error).value();
  EXPECT_FALSE(PatchSignature::Verify(keys, PatchSignature::Message(8, 7, Digest("package bytes")), good));
  EXPECT_FALSE(PatchSignature::Verify(keys, PatchSignature::Message(7, 5, Digest("package bytes")), good));
  EXPECT_FALSE(PatchSignature::Verify(keys, PatchSignature::Message(7, 6, Digest("other bytes")), good));
  // Content lists are signed over a text of their own: no package signature passes for one.
  EXPECT_FALSE(PatchSignature::Verify(keys, PatchSignature::ContentListMessage(Digest("package bytes")), good));
  EXPECT_FALSE(PatchSignature::Verify({}, message, good));
  EXPECT_FALSE(PatchSignature::Verify({"not a key"}, message, good));
  EXPECT_FALSE(PatchSignature::Verify(keys, message, good.substr(2)));
  EXPECT_FALSE(PatchSignature::Sign("-----BEGIN PRIVATE KEY-----\nAAAA\n-----END PRIVATE KEY-----\n", message, error));
}

TEST(PatchSignature, TheBuildsKeysUnlessTestsSetOthers) {
  const auto built = PatchSignature::PublisherKeys();
  PatchSignature::SetPublisherKeysForTests(" aa, bb\tcc ,");
  EXPECT_EQ(PatchSignature::PublisherKeys(), (std::vector<std::string>{"aa", "bb", "cc"}));
  PatchSignature::SetPublisherKeysForTests(std::nullopt);
  EXPECT_EQ(PatchSignature::PublisherKeys(), built);
}
