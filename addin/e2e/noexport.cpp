// A library that loads but has no ExternlSetupCall (the launcher's tests).
extern "C" __attribute__((visibility("default"))) int NotTheSetupEntry() {
  return 0;
}
