#!/usr/bin/python3
"""The property sheet in a real browser: headless Chromium driven by Selenium.

  static  opens the page of `varelle show --html` (a file:// URL) and checks the tree, the
          kinds, that no script is in it and that a disabled property is marked;
  live    starts `varelle serve --isa Cortex_M4 --values FILE` from the staged installation,
          reads the URL from its first line of standard output, and drives the page: a rule
          that enables a property, a refused value, why a property is disabled, save and
          load, and the server's exit on SIGTERM.

Both check the sheet's DOM contract (tools/web/README.md). Each takes a screenshot into
--out; VARELLE_SCREENSHOT=PATH writes it to PATH instead (docs/images/sheet.png is refreshed
that way). A missing browser, driver or Selenium fails the test: it never skips.

Timeouts guard against hangs only; nothing here measures time.
"""

import argparse
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import threading

CHROMIUM = os.environ.get("VARELLE_CHROMIUM", "/usr/bin/chromium")
CHROMEDRIVER = os.environ.get("VARELLE_CHROMEDRIVER", "/usr/bin/chromedriver")
WAIT = 30          # seconds a condition may take before the test gives up on a hang
WINDOW = (1100, 1400)
KINDS = {"Boolean", "Numeric", "String", "ChoiceList", "StringList", "Text", "Button"}


class Failed(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failed(message)


def require_tools():
    """The browser, its driver and Selenium, or a failure that names what is missing."""
    missing = []
    for path, package in ((CHROMIUM, "chromium"), (CHROMEDRIVER, "chromium-driver")):
        if not (os.path.isfile(path) and os.access(path, os.X_OK)):
            missing.append("%s (Debian package %s)" % (path, package))
    try:
        import selenium  # noqa: F401
    except ImportError:
        missing.append("the Python module selenium for %s (Debian package python3-selenium)" % sys.executable)
    if missing:
        raise Failed("the browser test needs " + ", ".join(missing) + "; scripts/bootstrap installs them")


def start_browser(work):
    """Chromium with a fresh profile inside work, its driver's log beside it."""
    from selenium import webdriver
    from selenium.webdriver.chrome.service import Service

    profile = os.path.join(work, "profile")
    os.makedirs(profile, exist_ok=True)
    options = webdriver.ChromeOptions()
    options.binary_location = CHROMIUM
    for flag in ("--headless=new", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage",
                 "--user-data-dir=" + profile, "--window-size=%d,%d" % WINDOW,
                 "--no-first-run", "--no-default-browser-check", "--disable-extensions",
                 "--disable-background-networking", "--disable-component-update",
                 "--disable-sync", "--allow-file-access-from-files"):
        options.add_argument(flag)
    service = Service(executable_path=CHROMEDRIVER, log_path=os.path.join(work, "chromedriver.log"))
    driver = webdriver.Chrome(service=service, options=options)
    driver.set_page_load_timeout(WAIT * 2)
    driver.set_script_timeout(WAIT)
    return driver


def wait_for(driver, condition, what):
    from selenium.common.exceptions import TimeoutException
    from selenium.webdriver.support.ui import WebDriverWait

    from selenium.common.exceptions import NoSuchElementException, StaleElementReferenceException

    last = []

    def holds(d):
        # The page may rebuild a row while it is read: not there yet is "not yet".
        try:
            return condition(d)
        except (Failed, NoSuchElementException, StaleElementReferenceException) as error:
            last[:] = [str(error).strip()]
            return False

    try:
        return WebDriverWait(driver, WAIT, poll_frequency=0.1).until(holds)
    except TimeoutException:
        raise Failed("the page did not show %s within %d s%s" % (
            what, WAIT, " (last: %s)" % last[0] if last else ""))


def run(args, **kwargs):
    done = subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=WAIT * 4, **kwargs)
    check(done.returncode == 0, "%s exited with %d:\n%s" % (" ".join(args), done.returncode,
                                                          done.stderr.decode(errors="replace")))
    return done.stdout.decode()


def expected_names(host):
    """The names of every entry of the sample set (hidden ones too), from show --json --all."""
    listing = json.loads(run([host, "show", "--isa", "Cortex_M4", "--json", "--all"]))
    names, work = set(), list(listing["nodes"])
    while work:
        entry = work.pop()
        names.add(entry["name"])
        work.extend(entry.get("children", []))
    return names


def prop(driver, prop_id):
    from selenium.webdriver.common.by import By
    found = driver.find_elements(By.CSS_SELECTOR, '#sheet .prop[data-id="%s"]' % prop_id)
    check(found, "no .prop with data-id=%s in #sheet" % prop_id)
    return found[0]


def classes(element):
    return set((element.get_attribute("class") or "").split())


def control_of(element):
    """The control of a .prop: the .control element itself, or the one control inside it."""
    from selenium.webdriver.common.by import By
    control = element.find_element(By.CSS_SELECTOR, ".control")
    if control.tag_name.lower() in ("input", "select", "button", "p", "textarea"):
        return control
    inner = control.find_elements(By.CSS_SELECTOR, "input, select, button, textarea, p")
    check(inner, "the .control of %s holds no control" % element.get_attribute("data-id"))
    return inner[0]


def check_tree(driver, host):
    """Every name of the sample's set shows in the tree, and each property follows the contract."""
    from selenium.webdriver.common.by import By
    shown = set()
    for element in driver.find_elements(By.CSS_SELECTOR, "#sheet .prop-name, #sheet .node-title"):
        shown.add(element.get_attribute("textContent").strip())
    missing = sorted(expected_names(host) - shown)
    check(not missing, "names of the sample set missing from the tree: %s" % ", ".join(missing))
    props = driver.find_elements(By.CSS_SELECTOR, "#sheet .prop")
    for element in props:
        kind = element.get_attribute("data-kind")
        check(kind in KINDS, "a .prop with data-kind=%r" % kind)
        check(element.get_attribute("data-id"), "a .prop without data-id")
    check(driver.find_elements(By.CSS_SELECTOR, "#sheet .node.group[data-id] > .node-title"),
          "no group with its .node-title")
    check(prop(driver, "SWOEnable").get_attribute("data-kind") == "Boolean", "SWOEnable is not a Boolean")
    check(prop(driver, "SWOBaudRate").get_attribute("data-kind") == "Numeric", "SWOBaudRate is not a Numeric")
    rate = control_of(prop(driver, "SWOBaudRate"))
    check(rate.get_attribute("type") == "number" and rate.get_attribute("min") == "1200"
          and rate.get_attribute("max") == "100000000",
          "SWOBaudRate's control is not a number input with min 1200 and max 100000000")
    check(control_of(prop(driver, "SWOEnable")).get_attribute("type") == "checkbox",
          "SWOEnable's control is not a checkbox")
    return len(props)


def screenshot(driver, default_path):
    path = os.environ.get("VARELLE_SCREENSHOT") or default_path
    directory = os.path.dirname(os.path.abspath(path))
    os.makedirs(directory, exist_ok=True)
    driver.execute_script("window.scrollTo(0, 0);")
    check(driver.save_screenshot(path), "no screenshot written to " + path)
    print("screenshot: " + path)


def static_part(host, out, work):
    from selenium.webdriver.common.by import By
    page = os.path.join(work, "sheet.html")
    run([host, "show", "--isa", "Cortex_M4", "--html", page])
    driver = start_browser(work)
    try:
        driver.get("file://" + page)
        wait_for(driver, lambda d: d.find_elements(By.CSS_SELECTOR, "#sheet .prop"), "the sheet")
        count = check_tree(driver, host)
        check(not driver.find_elements(By.TAG_NAME, "script"), "the static sheet holds a script element")
        # A disabled property: marked by its class, greyed, its control disabled.
        rate = prop(driver, "SWOBaudRate")
        check("disabled" in classes(rate), "SWOBaudRate is not marked disabled")
        check(not control_of(rate).is_enabled(), "SWOBaudRate's control is not disabled")
        enabled = prop(driver, "SWOEnable")
        check("disabled" not in classes(enabled), "SWOEnable is marked disabled")
        check(rate.value_of_css_property("color") != enabled.value_of_css_property("color"),
              "a disabled row is not greyed")
        # Hidden properties are shown in the static file, marked.
        hidden = driver.find_elements(By.CSS_SELECTOR, "#sheet .prop.hidden")
        check(hidden, "no hidden property in the sample's sheet")
        check(all(h.is_displayed() for h in hidden), "the static sheet does not show its hidden properties")
        screenshot(driver, os.path.join(out, "sheet-static.png"))
        print("static sheet: %d properties checked" % count)
    finally:
        driver.quit()


class Server:
    """varelle serve, with the first line of its standard output (the URL) read apart."""

    def __init__(self, host, values, log):
        self.log = open(log, "wb")
        self.process = subprocess.Popen([host, "serve", "--isa", "Cortex_M4", "--values", values],
                                        stdout=subprocess.PIPE, stderr=self.log, stdin=subprocess.DEVNULL)
        self.first_line = None
        self.got_line = threading.Event()
        threading.Thread(target=self._read, daemon=True).start()
        if not self.got_line.wait(WAIT) or not self.first_line:
            self.stop()
            raise Failed("varelle serve printed no URL (within %d s; its standard error: %s)" % (WAIT, log))
        match = re.search(r"https?://\S+", self.first_line)
        if not match:
            self.stop()
            raise Failed("varelle serve's first line holds no URL: %r" % self.first_line)
        self.url = match.group(0)

    def _read(self):
        line = self.process.stdout.readline()
        self.first_line = line.decode(errors="replace")
        self.got_line.set()
        # Keep reading, so that the server never blocks on a full pipe.
        for _ in iter(self.process.stdout.readline, b""):
            pass

    def terminate(self):
        """SIGTERM; the exit status, or None when it did not exit."""
        self.process.send_signal(signal.SIGTERM)
        try:
            return self.process.wait(WAIT)
        except subprocess.TimeoutExpired:
            return None

    def stop(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        self.log.close()


def read_text(path):
    """The file's text, or "" while it is not there."""
    try:
        with open(path, encoding="utf-8", errors="replace") as f:
            return f.read()
    except FileNotFoundError:
        return ""


def click(driver, element):
    """Clicks element in the middle of the window, clear of a sticky toolbar at the top."""
    driver.execute_script("arguments[0].scrollIntoView({block: 'center'});", element)
    element.click()


def set_number(driver, element, value):
    from selenium.webdriver.common.keys import Keys
    control = control_of(element)
    driver.execute_script("arguments[0].scrollIntoView({block: 'center'});", control)
    control.clear()
    control.send_keys(str(value))
    control.send_keys(Keys.ENTER)
    control.send_keys(Keys.TAB)


def live_part(host, out, work):
    from selenium.webdriver.common.by import By
    values = os.path.join(work, "values.xml")
    server = Server(host, values, os.path.join(work, "serve.stderr"))
    driver = None
    try:
        driver = start_browser(work)
        driver.get(server.url)
        wait_for(driver, lambda d: d.find_elements(By.CSS_SELECTOR, '#sheet .prop[data-id="SWOBaudRate"]'),
                 "the tree")
        count = check_tree(driver, host)

        # Hidden properties are in the DOM, out of sight until #show-hidden is checked.
        hidden = driver.find_elements(By.CSS_SELECTOR, "#sheet .prop.hidden")
        check(hidden, "no hidden property in the live sheet's DOM")
        check(not any(h.is_displayed() for h in hidden), "a hidden property shows without #show-hidden")
        click(driver, driver.find_element(By.ID, "show-hidden"))
        wait_for(driver, lambda d: all(h.is_displayed() for h in d.find_elements(
            By.CSS_SELECTOR, "#sheet .prop.hidden")), "the hidden properties after #show-hidden")
        click(driver, driver.find_element(By.ID, "show-hidden"))
        wait_for(driver, lambda d: not any(h.is_displayed() for h in d.find_elements(
            By.CSS_SELECTOR, "#sheet .prop.hidden")), "the hidden properties gone again")

        # A rule: SWOBaudRate waits for SWOEnable.
        check("disabled" in classes(prop(driver, "SWOBaudRate")), "SWOBaudRate is not disabled at first")
        click(driver, control_of(prop(driver, "SWOEnable")))
        wait_for(driver, lambda d: "disabled" not in classes(prop(d, "SWOBaudRate")),
                 "SWOBaudRate enabled after SWOEnable was switched on")
        wait_for(driver, lambda d: "explicit" in classes(prop(d, "SWOEnable")), "SWOEnable marked explicit")

        # A value out of range: the library's refusal in .refusal.
        clock = prop(driver, "InterfaceClockKHz")
        set_number(driver, clock, 99999)
        refused = wait_for(driver, lambda d: prop(d, "InterfaceClockKHz").find_element(
            By.CSS_SELECTOR, ".refusal").get_attribute("textContent").strip(), "a refusal of 99999")
        print("refusal: " + refused)

        # Why a disabled property is disabled, with the database's file:line.
        chain = prop(driver, "MultiDeviceChain")
        check("disabled" in classes(chain), "MultiDeviceChain is not disabled")
        click(driver, chain.find_element(By.CSS_SELECTOR, ".why"))
        why = wait_for(driver, lambda d: re.search(r"PropertiesDB\.xml:\d+", " ".join(
            t.get_attribute("textContent") for t in prop(d, "MultiDeviceChain").find_elements(
                By.CSS_SELECTOR, ".why-text"))), "the .why-text with PropertiesDB.xml:LINE")
        print("why: " + why.group(0))

        # Save, change, load: the saved value comes back.
        click(driver, driver.find_element(By.ID, "save"))
        wait_for(driver, lambda d: "SWOEnable" in read_text(values), "the values saved to " + values)
        wait_for(driver, lambda d: re.search(r"sav.*values\.xml", d.find_element(
            By.ID, "status").get_attribute("textContent"), re.I), "the save in #status")
        click(driver, control_of(prop(driver, "SWOEnable")))
        wait_for(driver, lambda d: "disabled" in classes(prop(d, "SWOBaudRate")),
                 "SWOBaudRate disabled again after SWOEnable was switched off")
        click(driver, driver.find_element(By.ID, "load"))
        wait_for(driver, lambda d: control_of(prop(d, "SWOEnable")).is_selected()
                 and "disabled" not in classes(prop(d, "SWOBaudRate")), "SWOEnable on again after the load")

        screenshot(driver, os.path.join(out, "sheet-live.png"))
        print("live sheet: %d properties checked at %s" % (count, server.url))
    finally:
        if driver is not None:
            driver.quit()
        status = server.terminate()
        server.stop()
    check(status is not None, "varelle serve did not exit within %d s of SIGTERM" % WAIT)
    print("varelle serve exited with %d on SIGTERM" % status)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("part", choices=("static", "live"))
    parser.add_argument("--host", required=True, help="the staged varelle")
    parser.add_argument("--out", required=True, help="the folder for the screenshot")
    args = parser.parse_args()
    work = tempfile.mkdtemp(prefix="vbrowser")
    try:
        require_tools()
        check(os.path.isfile(args.host), "no host program at " + args.host)
        (static_part if args.part == "static" else live_part)(args.host, args.out, work)
    except Failed as failure:
        print("FAILED: %s\n(kept %s)" % (failure, work), file=sys.stderr)
        return 1
    except Exception as error:  # a driver's or a subprocess's error: said, not a traceback
        print("FAILED: %s: %s\n(kept %s)" % (type(error).__name__, error, work), file=sys.stderr)
        return 1
    shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
