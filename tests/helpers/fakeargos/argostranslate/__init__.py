# Stand-in for the Argos Translate package in tests: it prints on import, as real libraries may.
print("fake argostranslate loaded")
