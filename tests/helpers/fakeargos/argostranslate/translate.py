"""Stand-in for argostranslate.translate: installed models en->de and en->fr."""

import os

print("loading models")


class _Translation:
    def __init__(self, target):
        self.target = target

    def translate(self, text):
        print("translating", text)
        if os.environ.get("FAKE_ARGOS_FAIL"):
            raise RuntimeError("model crashed")
        return "[%s] %s" % (self.target, text)


class _Language:
    def __init__(self, code):
        self.code = code

    def get_translation(self, other):
        if self.code == "en" and other.code in ("de", "fr"):
            return _Translation(other.code)
        return None


def get_installed_languages():
    return [_Language("en"), _Language("de"), _Language("fr")]
