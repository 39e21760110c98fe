/*
 * Tests the self-registration against the host's registry file and add-in loader, the reporting of
 * failed writes, and how the class factory's object and lock counts drive DllCanUnloadNow. Each
 * test has a vel::test::AddinEnvironment member, and addinKey is the key the add-in's load
 * settings are written under.
 */
#include "addin/pluginfactory.h"

#include <gtest/gtest.h>

#include "addin/addintestutil.h"
#include "core/base/folders.h"
#include "mailhost/app/addinloader.h"

using namespace mailhost;

namespace {

class Registration : public ::testing::Test {
 protected:
  vel::test::AddinEnvironment env;
  const std::string addinKey = std::string(vel::kAddinsKey) + vel::kProgID;
};

}  // namespace

TEST_F(Registration, RegisterWritesTheKeysTheLoaderReads) {
  ASSERT_EQ(vel::VelmorantDllRegisterServer(), S_OK);
  // Registering twice succeeds, and the exact value list shows that the second pass overwrites the
  // values instead of adding duplicates.
  ASSERT_EQ(vel::VelmorantDllRegisterServer(), S_OK);  // again: the same values
  Registry registry(Registry::defaultPath());
  EXPECT_EQ(registry.valueNames(addinKey), (std::vector<std::string>{"FriendlyName", "LoadBehavior"}));
  EXPECT_EQ(registry.value(addinKey, "FriendlyName")->text, "Outlook-Velmorant");
  EXPECT_EQ(registry.value(addinKey, "LoadBehavior")->dword, 3u);
  // The loader reads the same registry, so these checks follow the chain from ProgID to CLSID to
  // library path as the host would.
  AddinLoader loader(registry);
  EXPECT_EQ(loader.clsidOf(vel::kProgID), vel::CLSID_VelmorantOL);
  EXPECT_EQ(loader.libraryOf(vel::CLSID_VelmorantOL), vel::GetModuleFileName());
  const std::string clsidKey = "HKEY_CLASSES_ROOT\\CLSID\\" + vel::CLSID_VelmorantOL.toString();
  EXPECT_EQ(registry.value(clsidKey + "\\InprocServer32", "ThreadingModel")->text, "Apartment");
  EXPECT_EQ(registry.value(clsidKey + "\\ProgID", "")->text, vel::kProgID);

  ASSERT_EQ(vel::VelmorantDllUnregisterServer(), S_OK);
  Registry after(Registry::defaultPath());
  EXPECT_FALSE(after.keyExists(addinKey));
  EXPECT_FALSE(after.keyExists(clsidKey));
  EXPECT_TRUE(AddinLoader(after).clsidOf(vel::kProgID).isNull());
  // Unregistering what is not registered deletes nothing and succeeds.
  EXPECT_EQ(vel::VelmorantDllUnregisterServer(), S_OK);
}

TEST_F(Registration, AFailedWriteIsReported) {
  // A registry file that cannot be parsed is never overwritten: nothing can be written.
  const auto file = Registry::defaultPath();
  // With an unparsable registry file, registration must fail and leave the file byte for byte
  // unchanged.
  vel::test::writeFile(file.string(), "not a registry\r\n[HKEY_\r\n");
  EXPECT_EQ(vel::VelmorantDllRegisterServer(), vel::SELFREG_E_CLASS);
  EXPECT_EQ(vel::test::readFile(file.string()), "not a registry\r\n[HKEY_\r\n");
  // A registry folder that cannot be made.
  std::filesystem::remove(file);
  std::filesystem::remove(file.parent_path());
  // A plain file stands where the registry folder belongs, so the folder cannot be created and
  // registration fails.
  vel::test::writeFile(file.parent_path().string(), "a file where the folder belongs");
  EXPECT_EQ(vel::VelmorantDllRegisterServer(), vel::SELFREG_E_CLASS);
}

TEST_F(Registration, ClassFactoryAndUnloading) {
  std::shared_ptr<ClassFactory> factory;
  EXPECT_EQ(vel::VelmorantDllGetClassObject(Guid::create(), IID_IClassFactory, &factory),
            CLASS_E_CLASSNOTAVAILABLE);
  EXPECT_FALSE(factory);
  EXPECT_EQ(vel::VelmorantDllGetClassObject(vel::CLSID_VelmorantOL, Guid::create(), &factory),
            E_NOINTERFACE);
  ASSERT_EQ(vel::VelmorantDllGetClassObject(vel::CLSID_VelmorantOL, IID_IClassFactory, &factory), S_OK);
  ASSERT_TRUE(factory);
  // Getting the factory creates no object, so unloading is still allowed.
  EXPECT_EQ(vel::VelmorantDllCanUnloadNow(), S_OK);

  std::shared_ptr<Unknown> a, b, none;
  EXPECT_EQ(factory->CreateInstance(Guid::create(), none), E_NOINTERFACE);
  ASSERT_EQ(factory->CreateInstance(IID_IDTExtensibility2, a), S_OK);
  ASSERT_EQ(factory->CreateInstance(IID_IDTExtensibility2, b), S_OK);
  // Each CreateInstance call returns a new object, and both stay counted until released.
  EXPECT_NE(a, b);  // multiple instances
  EXPECT_TRUE(std::dynamic_pointer_cast<IDTExtensibility2>(a));
  EXPECT_EQ(vel::VelmorantDllCanUnloadNow(), S_FALSE);
  a.reset();
  b.reset();
  // Releasing both pointers runs the deleter twice, bringing the object count back to zero.
  EXPECT_EQ(vel::VelmorantDllCanUnloadNow(), S_OK);
  factory->LockServer(true);
  // A server lock alone blocks unloading even when no objects are alive.
  EXPECT_EQ(vel::VelmorantDllCanUnloadNow(), S_FALSE);
  factory->LockServer(false);
  EXPECT_EQ(vel::VelmorantDllCanUnloadNow(), S_OK);
}
