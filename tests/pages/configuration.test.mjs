// The configuration screen's script in Chromium: its states, guards, bridge calls and keys.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { appels, capture, HOTE_EXEMPLE, navigateur } from './commun.mjs';

const nav = navigateur();

const ADRESSE = 'https://espace.dupont-associes.fr';
const ECHEC = 'La vérification a échoué.';
const DELAI = 'Le serveur n’a pas répondu à temps.';
const VERIFICATION = 'Vérification de l’adresse…';
const RECHERCHE = 'Recherche de votre espace…';
const TROUVE = 'Espace trouvé à cette adresse.';
const VIDE = 'Indiquez l’adresse de votre espace.';

// What the user sees, in one record.
function ecran(page) {
  return page.evaluate(() => {
    const adr = document.getElementById('adr');
    const etat = document.getElementById('etat');
    return {
      statut: etat.textContent,
      classe: etat.className,
      occupe: [document.getElementById('go').disabled, adr.disabled],
      forcer: !document.getElementById('forcer').hidden,
      valeur: adr.value,
    };
  });
}

// Checked only where the screen says where the focus goes.
const focus = (page) => page.evaluate(() => document.activeElement.id);

const rappeler = (page, nom, valeur) =>
  page.evaluate(([n, v]) => window[n](v), [nom, valeur]);

// A pre-filled screen, then a validation of `saisie` with the Enter key.
async function verification(saisie) {
  const page = await nav.ouvrir('Configuration', 'x');
  await page.clock.runFor(40);
  await page.fill('#adr', saisie);
  await page.press('#adr', 'Enter');
  return page;
}

describe('configuration screen without an address', () => {
  test('starts the search: message, busy, one tlDetecter call without argument', async () => {
    const page = await nav.ouvrir('Configuration', '');
    assert.deepEqual(await appels(page), [['tlDetecter']]);
    assert.deepEqual(await ecran(page), {
      statut: RECHERCHE, classe: 'tl-etat', occupe: [true, true], forcer: false, valeur: '',
    });
    assert.equal(await page.getAttribute('#adr', 'placeholder'), `ex. ${HOTE_EXEMPLE}`);
    await capture(page, 'configuration-recherche');
    await page.context().close();
  });

  test('a found space fills the field and says so, without verifying or saving', async () => {
    const page = await nav.ouvrir('Configuration', '');
    await rappeler(page, '__tlDetectionFinie', ADRESSE);
    assert.deepEqual(await ecran(page), {
      statut: TROUVE, classe: 'tl-etat ok', occupe: [false, false], forcer: false, valeur: ADRESSE,
    });
    await capture(page, 'configuration-trouvee');
    await page.clock.runFor(30_000);  // the guard was cancelled
    assert.equal((await ecran(page)).statut, TROUVE);
    assert.deepEqual(await appels(page), [['tlDetecter']]);
    await page.context().close();
  });

  for (const rien of ['', null]) {
    test(`nothing found (${JSON.stringify(rien)}): line cleared, focus in the field`, async () => {
      const page = await nav.ouvrir('Configuration', '');
      await rappeler(page, '__tlDetectionFinie', rien);
      assert.deepEqual(await ecran(page), {
        statut: '', classe: 'tl-etat', occupe: [false, false], forcer: false, valeur: '',
      });
      assert.equal(await focus(page), 'adr');
      await page.context().close();
    });
  }

  test('the 25 s guard ends the search; a late answer still fills the field', async () => {
    const page = await nav.ouvrir('Configuration', '');
    await page.clock.runFor(24_999);
    assert.deepEqual((await ecran(page)).occupe, [true, true]);
    await page.clock.runFor(1);
    assert.deepEqual(await ecran(page), {
      statut: '', classe: 'tl-etat', occupe: [false, false], forcer: false, valeur: '',
    });
    assert.equal(await focus(page), 'adr');
    await page.keyboard.type('mon-esp');
    await rappeler(page, '__tlDetectionFinie', ADRESSE);
    assert.deepEqual(await ecran(page), {
      statut: TROUVE, classe: 'tl-etat ok', occupe: [false, false], forcer: false, valeur: ADRESSE,
    });
    assert.equal(await focus(page), 'adr');
    assert.deepEqual(await appels(page), [['tlDetecter']]);
    await page.context().close();
  });
});

describe('configuration screen with an address', () => {
  test('does not search; focuses and selects the address after 40 ms, so typing replaces it', async () => {
    const adresse = 'https://a.fr/"><b>x</b>\'&amp;';
    const page = await nav.ouvrir('Configuration', adresse);
    assert.deepEqual(await ecran(page), {
      statut: '', classe: 'tl-etat', occupe: [false, false], forcer: false, valeur: adresse,
    });
    await page.clock.runFor(39);
    assert.equal(await focus(page), '');
    await page.clock.runFor(1);
    const selection = await page.evaluate(() => {
      const adr = document.getElementById('adr');
      return [document.activeElement.id, adr.selectionStart, adr.selectionEnd];
    });
    assert.deepEqual(selection, ['adr', 0, adresse.length]);
    await page.keyboard.type('n');
    assert.equal((await ecran(page)).valeur, 'n');
    assert.deepEqual(await appels(page), []);
    await page.context().close();
  });

  test('keeps the address as given, white space included', async () => {
    const page = await nav.ouvrir('Configuration', '  espace.fr ');
    assert.equal((await ecran(page)).valeur, '  espace.fr ');
    assert.deepEqual(await appels(page), []);
    await page.context().close();
  });
});

describe('validation', () => {
  for (const [saisie, touche] of [['', 'click'], ['   ', 'click'], [' \t ', 'Enter']]) {
    test(`a blank field (${JSON.stringify(saisie)}, ${touche}) sends nothing and asks for the address`, async () => {
      const page = await nav.ouvrir('Configuration', 'x');
      await page.fill('#adr', saisie);
      await page.locator('#go').focus();
      if (touche === 'click') await page.click('#go');
      else await page.press('#adr', 'Enter');
      assert.deepEqual(await ecran(page), {
        statut: VIDE, classe: 'tl-etat err', occupe: [false, false], forcer: false, valeur: saisie,
      });
      assert.equal(await focus(page), 'adr');
      assert.deepEqual(await appels(page), []);
      await page.context().close();
    });
  }

  test('the connect button sends the trimmed text and enters the busy state', async () => {
    const page = await nav.ouvrir('Configuration', 'x');
    await page.fill('#adr', ' \t espace.dupont-associes.fr/a b \u00A0');
    await page.click('#go');
    assert.deepEqual(await appels(page), [['tlSonder', 'espace.dupont-associes.fr/a b']]);
    assert.deepEqual(await ecran(page), {
      statut: VERIFICATION, classe: 'tl-etat', occupe: [true, true], forcer: false,
      valeur: ' \t espace.dupont-associes.fr/a b \u00A0',
    });
    await capture(page, 'configuration-verification');
    await page.context().close();
  });

  test('Enter while busy does nothing', async () => {
    const page = await verification(ADRESSE);
    await page.keyboard.press('Enter');
    await page.keyboard.press('Enter');
    assert.deepEqual(await appels(page), [['tlSonder', ADRESSE]]);
    await page.context().close();
  });

  test('"ok" clears the line and saves the trimmed field text', async () => {
    const page = await verification(`  ${ADRESSE}  `);
    await rappeler(page, '__tlSondeFinie', { motif: '', verdict: 'ok' });
    assert.deepEqual(await appels(page), [['tlSonder', ADRESSE], ['tlEnregistrer', ADRESSE]]);
    assert.deepEqual(await ecran(page), {
      statut: '', classe: 'tl-etat', occupe: [false, false], forcer: false, valeur: `  ${ADRESSE}  `,
    });
    await page.clock.runFor(30_000);  // the guard was cancelled
    assert.equal((await ecran(page)).statut, '');
    await page.context().close();
  });

  const echecs = [
    [{ motif: 'Cette adresse répond, mais ce n\'est pas un espace Talvora (c\'est peut-être le site public).', verdict: 'pas_un_espace' }],
    [{ motif: '<b>gras</b> & <img src=x onerror="tlChanger()">', verdict: 'injoignable' }],
    [{ motif: 'Serveur injoignable.', verdict: 'OK' }],
    [{ motif: '', verdict: 'injoignable' }, ECHEC],
    [{ verdict: 'injoignable' }, ECHEC],
    [{}, ECHEC],
    [null, ECHEC],
    [undefined, ECHEC],
  ];
  for (const [r, attendu = r.motif] of echecs) {
    test(`a failed verification ${JSON.stringify(r)} shows its reason as text and offers forcer`, async () => {
      const page = await verification(ADRESSE);
      await rappeler(page, '__tlSondeFinie', r);
      assert.deepEqual(await ecran(page), {
        statut: attendu, classe: 'tl-etat err', occupe: [false, false], forcer: true, valeur: ADRESSE,
      });
      assert.equal(await page.locator('#etat *').count(), 0);
      assert.deepEqual(await appels(page), [['tlSonder', ADRESSE]]);
      await page.context().close();
    });
  }

  test('the 15 s guard gives up; a late "ok" still saves the field text of that moment', async () => {
    const page = await verification(ADRESSE);
    await page.clock.runFor(14_999);
    assert.equal((await ecran(page)).statut, VERIFICATION);
    await page.clock.runFor(1);
    assert.deepEqual(await ecran(page), {
      statut: DELAI, classe: 'tl-etat err', occupe: [false, false], forcer: true, valeur: ADRESSE,
    });
    await capture(page, 'configuration-delai');
    await page.fill('#adr', ' https://autre.fr ');
    await rappeler(page, '__tlSondeFinie', { motif: '', verdict: 'ok' });
    assert.deepEqual(await appels(page), [['tlSonder', ADRESSE], ['tlEnregistrer', 'https://autre.fr']]);
    await page.context().close();
  });

  test('a new validation replaces the pending guard', async () => {
    const page = await verification(ADRESSE);
    await page.clock.runFor(10_000);
    await rappeler(page, '__tlSondeFinie', { motif: 'Refusé.', verdict: 'injoignable' });
    await page.click('#go');
    await page.clock.runFor(5_000);  // the first guard would have fired here
    assert.equal((await ecran(page)).statut, VERIFICATION);
    await page.clock.runFor(10_000);
    assert.equal((await ecran(page)).statut, DELAI);
    assert.deepEqual(await appels(page), [['tlSonder', ADRESSE], ['tlSonder', ADRESSE]]);
    await page.context().close();
  });
});

describe('failed state', () => {
  async function echouee() {
    const page = await verification(ADRESSE);
    await rappeler(page, '__tlSondeFinie', { motif: 'Refusé.', verdict: 'injoignable' });
    return page;
  }

  test('forcer saves the trimmed field text without verifying or changing the screen', async () => {
    const page = await echouee();
    await page.fill('#adr', `${ADRESSE}/x `);
    await rappeler(page, '__tlSondeFinie', { motif: 'Refusé.', verdict: 'injoignable' });
    const avant = await ecran(page);
    await page.click('#forcer');
    await page.click('#forcer');
    assert.deepEqual(await appels(page), [
      ['tlSonder', ADRESSE], ['tlEnregistrer', `${ADRESSE}/x`], ['tlEnregistrer', `${ADRESSE}/x`],
    ]);
    assert.deepEqual({ ...(await ecran(page)) }, { ...avant });
    await page.clock.runFor(30_000);
    assert.equal((await ecran(page)).statut, 'Refusé.');
    await page.context().close();
  });

  test('an edit by the user clears the line and hides forcer; a value set by the script does not', async () => {
    const page = await echouee();
    await rappeler(page, '__tlDetectionFinie', 'https://trouve.fr');
    assert.equal((await ecran(page)).forcer, true);
    await page.press('#adr', 'End');
    await page.keyboard.type('z');
    assert.deepEqual(await ecran(page), {
      statut: '', classe: 'tl-etat', occupe: [false, false], forcer: false, valeur: 'https://trouve.frz',
    });
    assert.equal(await focus(page), 'adr');
    await page.context().close();
  });

  test('a new validation hides forcer', async () => {
    const page = await echouee();
    await page.click('#go');
    assert.equal((await ecran(page)).forcer, false);
    assert.equal((await ecran(page)).statut, VERIFICATION);
    await page.context().close();
  });

  test('a failed save is shown like a failed verification', async () => {
    const page = await verification(ADRESSE);
    await rappeler(page, '__tlSondeFinie', { motif: '', verdict: 'ok' });
    const motif = 'Impossible d\'enregistrer cette adresse sur cet ordinateur : permission refusée';
    await rappeler(page, '__tlSondeFinie', { motif, verdict: 'injoignable' });
    assert.deepEqual(await ecran(page), {
      statut: motif, classe: 'tl-etat err', occupe: [false, false], forcer: true, valeur: ADRESSE,
    });
    await capture(page, 'configuration-echec-enregistrement');
    await page.context().close();
  });
});

test('the script makes only its two callbacks global', async () => {
  const page = await nav.ouvrir('Configuration', '');
  const globales = await page.evaluate(() => {
    const vierge = document.createElement('iframe');
    document.body.append(vierge);
    const connues = new Set(Object.getOwnPropertyNames(vierge.contentWindow));
    vierge.remove();
    return Object.getOwnPropertyNames(window).filter((n) => !connues.has(n)).sort();
  });
  // The recorders are in the blank frame too, so only the page's own globals remain.
  assert.deepEqual(globales, ['__tlDetectionFinie', '__tlSondeFinie']);
  await page.context().close();
});
